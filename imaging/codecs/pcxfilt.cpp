/*
 * Reads and writes PCX pictures and maintains DCX containers of them. ReadImpl checks the 128-byte
 * header and fills the parameters. It then loads the picture data into memory and decodes one line
 * per plane for each row with TLineDecoder, building a 1-bit or 24-bit bitmap. WriteImpl picks 1,
 * 4, 8 or 24 bits from the parameters and converts or quantises the bitmap. It then writes the
 * header, the run-length or raw lines and, for 8 bits, the trailing palette. The DCX functions
 * read the offset table with ReadTable; insertion and deletion rebuild the whole container in a
 * memory stream, patch the table once every page has its offset, and then replace the stream's
 * content.
 */
#include "imaging/codecs/pcxfilt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFileStream.h"

using namespace iecodec;

namespace {

// Identifies a DCX container by its first four bytes, read little-endian.
constexpr uint32_t kDCXMagic = 0x3ADE68B1;
// The table's cap: reading stops after this many entries, and insertion refuses a new page once
// the cap is reached.
constexpr int32_t kDCXMaxPages = 1024;

// Run-length lines over the data in memory: each call yields exactly n
// bytes; a run that passes the end of a line carries on into the next, and
// data that ends early yields zeros.
struct TLineDecoder {
    // Data is not owned, and Pos never passes Size.
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    bool Rle;
    // RunLeft and RunValue hold an unfinished run between calls, so a run that crosses a line end
    // continues on the next call.
    int32_t RunLeft = 0;
    uint8_t RunValue = 0;

    void Line(uint8_t* out, size_t n)
    {
        size_t i = 0;
        if (!Rle) {
            // Uncompressed data: copy what is left, up to n bytes; any shortfall is zeroed at the
            // end.
            const size_t take = std::min(n, Size - Pos);
            if (take)
                std::memcpy(out, Data + Pos, take);
            Pos += take;
            i = take;
        } else {
            while (i < n) {
                if (RunLeft > 0) {
                    const size_t k = std::min<size_t>(size_t(RunLeft), n - i);
                    std::memset(out + i, RunValue, k);
                    i += k;
                    RunLeft -= int32_t(k);
                    continue;
                }
                if (Pos >= Size)
                    break;
                const uint8_t b = Data[Pos++];
                // A byte of C0 or above is a count in its low six bits (0 to 63) followed by the
                // value, e.g. C3 41 gives three 0x41 bytes. A count of 0 yields nothing, and a
                // count that is the last data byte repeats 0.
                if (b >= 0xC0) {
                    RunLeft = b & 0x3F;
                    RunValue = Pos < Size ? Data[Pos++] : 0;
                } else {
                    out[i++] = b;
                }
            }
        }
        if (i < n)
            std::memset(out + i, 0, n - i);
    }
};

// Run-length codes n samples taken Stride bytes apart (one plane of
// interleaved rows, or a plain line), padded to an even length.
template <int Stride>
int32_t EncodeSamples(const uint8_t* __restrict src, int32_t n, uint8_t* __restrict out)
{
    // Runs are capped at 63, the most that six bits hold. A single sample below C0 goes out bare,
    // but one of C0 or above needs a C1 count byte so the reader does not take it for a count.
    // E.g. 05 05 D0 (odd n) becomes C2 05 C1 D0 00, five bytes; the output is at most 2n + 1
    // bytes.
    uint8_t* o = out;
    int32_t i = 0;
    while (i < n) {
        const uint8_t v = src[size_t(i) * Stride];
        const int32_t limit = std::min(n, i + 63);
        int32_t j = i + 1;
        while (j < limit && src[size_t(j) * Stride] == v)
            ++j;
        const int32_t run = j - i;
        if (run > 1 || v >= 0xC0)
            *o++ = uint8_t(0xC0 | run);
        *o++ = v;
        i = j;
    }
    if (n & 1)
        *o++ = 0;
    return int32_t(o - out);
}

void ReadImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, int64_t dataLength, TProgressRec& progress,
              bool preview)
{
    TIEReadContext in(stream, &progress);
    const int64_t start = in.Pos();
    const int64_t avail = in.Left();
    // A length of zero, a negative length or one beyond the stream means the rest of the stream.
    if (dataLength <= 0 || dataLength > avail)
        dataLength = avail;
    uint8_t h[128];
    if (dataLength < 128 || in.Read(h, 128) != 128) {
        in.Fail("no PCX header");
        return;
    }
    const int32_t bits = h[3];
    // Byte 0 must be 10, the bits per plane 1 to 8, and the encoding 0 (raw) or 1 (run-length).
    if (h[0] != 10 || bits < 1 || bits > 8 || h[2] > 1) {
        in.Fail("not a PCX header");
        return;
    }
    // A DPI of 0 in either direction falls back to the defaults for both.
    const int32_t dpiX = GetLE16(h + 12), dpiY = GetLE16(h + 14);
    if (dpiX == 0 || dpiY == 0) {
        params.SetDpiX(gDefaultDPIX);
        params.SetDpiY(gDefaultDPIY);
    } else {
        params.SetDpiX(dpiX);
        params.SetDpiY(dpiY);
    }
    // The window's corners are inclusive: Xmin 0 and Xmax 639 give a width of 640.
    const int32_t width = int32_t(GetLE16(h + 8)) - GetLE16(h + 4) + 1;
    const int32_t height = int32_t(GetLE16(h + 10)) - GetLE16(h + 6) + 1;
    const int32_t planes = h[65];
    const int32_t bpl = GetLE16(h + 66);
    if (width < 1 || height < 1 || planes < 1 || bpl < 1) {
        in.Fail("empty PCX picture");
        return;
    }
    TRGB headerPal[16];
    for (int i = 0; i < 16; ++i)
        headerPal[i] = TRGB{h[16 + 3 * i + 2], h[16 + 3 * i + 1], h[16 + 3 * i]};
    std::vector<TRGB> pal256;
    if (planes == 1 && bits > 4) {
        pal256.resize(256);
        // The palette is the last 768 bytes of the picture, after the image
        // data and a marker byte: only a picture that holds both has one.
        uint8_t p[768];
        // 769 is the marker byte plus 768 palette bytes; the marker's value is not checked.
        // Without room for both, a grey ramp stands in.
        if (dataLength >= 128 + 769) {
            if (!in.ReadAt(start + dataLength - 768, p, 768)) {
                in.Fail("palette cut short");
                return;
            }
            for (int i = 0; i < 256; ++i)
                pal256[size_t(i)] = TRGB{p[3 * i + 2], p[3 * i + 1], p[3 * i]};
        } else {
            for (int i = 0; i < 256; ++i)
                pal256[size_t(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
        }
        // Reading resumes right after the header, wherever the palette read left the context.
        in.Seek(start + 128, soBeginning);
    }
    params.BITSPERSAMPLE = bits;
    params.SAMPLESPERPIXEL = planes;
    params.WIDTH = width;
    params.HEIGHT = height;
    params.PCX_VERSION = h[1];
    params.FreeColorMap();
    if (bits == 8 && planes == 1) {
        params.SetColorMap(pal256.data(), 256);
    } else if (bits == 1 && planes == 4) {
        params.SetColorMap(headerPal, 16);
        params.BITSPERSAMPLE = 4;
        params.SAMPLESPERPIXEL = 1;
    } else if (bits <= 4) {
        // Fewer than 5 bits take the first 2^bits header colours, e.g. 2 colours for 1 bit.
        params.SetColorMap(headerPal, 1 << bits);
    }
    // A preview stops here, with the parameters filled and no picture data read.
    if (preview || !bitmap)
        return;

    const bool rle = h[2] == 1;
    const int64_t dataBytes = dataLength - 128;
    // A run pair stands for at most 63 bytes; the picture's rows count at
    // the larger of the lines' bytes and the bytes the width needs.
    const uint64_t rowBytes = std::max<uint64_t>(uint64_t(bpl), (uint64_t(width) * uint64_t(bits) + 7) / 8) *
                              uint64_t(std::max(planes, bits == 1 && planes == 1 ? 1 : 3));
    // Example: width 100, 8 bits, one plane and bpl 100 give max(100, 100) × 3 = 300 bytes a row.
    if (!in.CheckSize(rowBytes, uint64_t(height), 1, rle ? 32 : 1, dataBytes))
        return;
    // The whole picture, including the palette trailer when there is one, is read into memory at
    // once.
    std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(dataBytes, 0)));
    if (!data.empty() && in.Read(data.data(), int64_t(data.size())) != int64_t(data.size())) {
        in.Fail("picture data cut short");
        return;
    }
    TLineDecoder dec{data.data(), data.size(), 0, rle, 0, 0};

    const bool oneBit = bits == 1 && planes == 1;
    // Only one-bit, one-plane pictures stay 1-bit; every other layout is expanded to 24-bit
    // colour.
    bitmap->Allocate(width, height, oneBit ? ie1g : ie24RGB);
    // Every line buffer holds what a row needs even when the header's bytes
    // per line say less.
    const size_t need = std::max<size_t>(size_t(width), size_t(bpl));
    std::vector<uint8_t> lines(need * 4 + 8, 0);
    auto line = [&](int i) { return lines.data() + need * size_t(i); };
    TIEAccessScope scope(bitmap, iedWrite);
    for (int32_t y = 0; y < height; ++y) {
        Report(progress, static_cast<int>(Trunc(y * 100.0 / height)));
        if (Aborted(progress))
            break;
        for (int32_t p = 0; p < planes; ++p) {
            // Planes past the fourth are decoded into the fourth line, which keeps the run-length
            // data in step for the next row.
            uint8_t* l = p < 4 ? line(p) : line(3);
            // Clearing first means that when bpl is below the width, the line reads as zeros past
            // its end.
            std::memset(l, 0, need);
            // Each plane's line is exactly bpl bytes, pad byte included.
            dec.Line(l, size_t(bpl));
        }
        auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        if (planes == 1 && bits == 8) {
            auto* d = reinterpret_cast<TRGB*>(row);
            const uint8_t* s = line(0);
            for (int32_t x = 0; x < width; ++x)
                d[x] = pal256[s[x]];
        } else if (planes == 1 && bits == 4) {
            auto* d = reinterpret_cast<TRGB*>(row);
            const uint8_t* s = line(0);
            // Two pixels a byte, high nibble first.
            for (int32_t x = 0; x < width; ++x)
                d[x] = headerPal[(x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4)];
        } else if (oneBit) {
            std::memcpy(row, line(0), size_t((width + 7) / 8));
        } else if (planes == 3 && bits == 8) {
            auto* d = reinterpret_cast<TRGB*>(row);
            // Three planes are whole lines of red, green, then blue.
            const uint8_t *r = line(0), *g = line(1), *b = line(2);
            for (int32_t x = 0; x < width; ++x)
                d[x] = TRGB{b[x], g[x], r[x]};
        } else if (planes == 4 && bits == 1) {
            auto* d = reinterpret_cast<TRGB*>(row);
            for (int32_t x = 0; x < width; ++x) {
                // Plane 0 gives the lowest index bit, and pixels go most significant bit first,
                // e.g. x = 10 tests byte 1 with mask 0x20.
                const uint8_t m = uint8_t(0x80 >> (x & 7));
                const int i = ((line(0)[x >> 3] & m) ? 1 : 0) | ((line(1)[x >> 3] & m) ? 2 : 0) |
                              ((line(2)[x >> 3] & m) ? 4 : 0) | ((line(3)[x >> 3] & m) ? 8 : 0);
                d[x] = headerPal[i];
            }
        }
    }
    bitmap->FreeAllMaps();
}

// Output kinds the format has: 1, 4, 8 and 24 bits per pixel.
int32_t OutputKind(const TIOParamsVals& params)
{
    // One bit per sample chooses 1-bit whatever the sample count; otherwise bits × samples rounds
    // up: 2 × 1 gives 4, 4 × 2 gives 8, and 8 × 3 gives 24.
    if (params.BITSPERSAMPLE == 1)
        return 1;
    const int32_t k = params.BITSPERSAMPLE * params.SAMPLESPERPIXEL;
    if (k <= 4)
        return 4;
    if (k <= 8)
        return 8;
    return 24;
}

void WriteImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const int32_t kind = OutputKind(params);
    // Lines are padded to an even byte count in a 16-bit field, so a byte a
    // pixel holds at most 65534 pixels; a wider line would store 0.
    const int32_t maxWidth = kind >= 8 ? 65534 : 65535;
    if (w < 1 || h < 1 || w > maxWidth || h > 65535) {
        SetAbort(progress);
        return;
    }
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = bitmap;
    TRGB c0{0, 0, 0}, c1{255, 255, 255};
    // For 1-bit output, the picture is reduced to the two colours c0 and c1; if that reduction
    // returns nothing, a plain ie1g copy is used with black and white.
    if (kind == 1) {
        if (bitmap->GetPixelFormat() != ie1g) {
            if (bitmap->GetPixelFormat() != ie24RGB) {
                copy = OpaqueCopyAs(bitmap, ie24RGB);
                src = copy.get();
            }
            std::unique_ptr<TIEBitmap> bits = _ConvertTo1bitEx(src, c0, c1);
            if (!bits) {
                bits = OpaqueCopyAs(src, ie1g);
                c0 = TRGB{0, 0, 0};
                c1 = TRGB{255, 255, 255};
            }
            copy = std::move(bits);
            src = copy.get();
        }
    } else if (bitmap->GetPixelFormat() != ie24RGB) {
        copy = OpaqueCopyAs(bitmap, ie24RGB);
        src = copy.get();
    }

    uint8_t hd[128] = {};
    hd[0] = 10;
    hd[1] = static_cast<uint8_t>(params.PCX_VERSION);
    const bool rle = params.PCX_COMPRESSION == ioPCX_RLE;
    hd[2] = rle ? 1 : 0;
    // Xmin and Ymin stay 0 from the zeroed header, so Xmax is w - 1.
    PutLE16(hd + 8, uint32_t(w - 1));
    PutLE16(hd + 10, uint32_t(h - 1));
    // A DPI outside 0 to 65535 is clamped to fit the 16-bit field.
    PutLE16(hd + 12, uint32_t(std::clamp(params.DPIX, 0, 65535)));
    PutLE16(hd + 14, uint32_t(std::clamp(params.DPIY, 0, 65535)));
    int32_t bpl = 0;
    std::vector<TRGB> palette(256, TRGB{0, 0, 0});
    std::unique_ptr<TIEQuantizer> quantizer;
    switch (kind) {
    case 1:
        hd[3] = 1;
        hd[65] = 1;
        bpl = (w + 7) / 8;
        palette[0] = c0;
        palette[1] = c1;
        break;
    case 4:
        hd[3] = 4;
        hd[65] = 1;
        bpl = (w + 1) / 2;
        // The quantizer works on palette.data() with 16 entries here, or 256 for 8 bits; that same
        // palette later goes into the header or the trailer.
        quantizer = std::make_unique<TIEQuantizer>(src, palette.data(), 16, -1, 0);
        break;
    case 8:
        hd[3] = 8;
        hd[65] = 1;
        bpl = w;
        quantizer = std::make_unique<TIEQuantizer>(src, palette.data(), 256, -1, 0);
        break;
    default:
        hd[3] = 8;
        hd[65] = 3;
        bpl = w;
        break;
    }
    // Only 1-bit and 4-bit output use the header palette, written red, green, blue.
    if (kind <= 4)
        for (int i = 0; i < 16; ++i) {
            hd[16 + 3 * i] = palette[size_t(i)].r;
            hd[16 + 3 * i + 1] = palette[size_t(i)].g;
            hd[16 + 3 * i + 2] = palette[size_t(i)].b;
        }
    const int32_t used = bpl;  // bytes of each line that carry pixels
    // The line length must be even: a 641-pixel 8-bit line stores 642 bytes, and the pad byte
    // stays 0.
    if (bpl & 1)
        ++bpl;
    PutLE16(hd + 66, uint32_t(bpl));
    PutLE16(hd + 68, kind == 24 ? 0 : 1);
    TOutBuffer sink(stream, progress);
    sink.Add(hd, 128);

    const int32_t maxIndex = kind == 4 ? 15 : 255;
    // line holds three planes of bpl bytes; out holds three encoded planes at worst 2 bytes a
    // sample, plus padding.
    std::vector<uint8_t> line(size_t(bpl) * 3 + 8, 0);
    std::vector<uint8_t> out(size_t(bpl) * 2 * 3 + 16);
    TIEAccessScope scope(src, iedRead);
    for (int32_t y = 0; y < h; ++y) {
        Report(progress, static_cast<int>(Trunc(y * 100.0 / h)));
        if (Aborted(progress))
            break;
        const auto* row = static_cast<const uint8_t*>(src->GetScanLine(y));
        int32_t lineCount = 1;
        switch (kind) {
        case 1:
            std::memcpy(line.data(), row, size_t(used));
            break;
        case 4: {
            const auto* rgb = reinterpret_cast<const TRGB*>(row);
            // Cleared because pixels are OR-ed in, high nibble first.
            std::memset(line.data(), 0, size_t(bpl));
            for (int32_t x = 0; x < w; ++x) {
                // Quantizer indexes are clamped into the palette: 0 to 15, or 0 to 255.
                const auto i = uint8_t(std::clamp(quantizer->GetRGBIndex(rgb[x]), 0, maxIndex));
                line[size_t(x >> 1)] |= (x & 1) ? i : uint8_t(i << 4);
            }
            break;
        }
        case 8: {
            const auto* rgb = reinterpret_cast<const TRGB*>(row);
            for (int32_t x = 0; x < w; ++x)
                line[size_t(x)] = uint8_t(std::clamp(quantizer->GetRGBIndex(rgb[x]), 0, maxIndex));
            break;
        }
        default: {
            lineCount = 3;
            if (rle) {
                // Each plane straight from the interleaved row: red, green, blue.
                size_t n = 0;
                // The row is blue, green, red, so offsets 2, 1, 0 take red, green, blue. Each
                // plane is encoded on its own and padded when w is odd.
                for (int c = 2; c >= 0; --c)
                    n += size_t(EncodeSamples<3>(row + c, used, out.data() + n));
                sink.Add(out.data(), n);
                continue;
            }
            uint8_t* r = line.data();
            uint8_t* g = r + bpl;
            uint8_t* b = g + bpl;
            for (int32_t x = 0; x < w; ++x, row += 3) {
                b[x] = row[0];
                g[x] = row[1];
                r[x] = row[2];
            }
            break;
        }
        }
        if (rle) {
            size_t n = 0;
            for (int32_t l = 0; l < lineCount; ++l)
                n += size_t(IEPCXEncodeLine(line.data() + size_t(l) * size_t(bpl), used, out.data() + n));
            sink.Add(out.data(), n);
        } else {
            for (int32_t l = 0; l < lineCount; ++l)
                sink.Add(line.data() + size_t(l) * size_t(bpl), size_t(bpl));
        }
    }
    src->FreeAllMaps();
    // The 8-bit palette trailer is marker 12 plus 768 bytes, which the reader finds as the
    // picture's last 768 bytes.
    if (kind == 8 && !Aborted(progress)) {
        uint8_t p[769];
        p[0] = 12;
        for (int i = 0; i < 256; ++i) {
            p[1 + 3 * i] = palette[size_t(i)].r;
            p[2 + 3 * i] = palette[size_t(i)].g;
            p[3 + 3 * i] = palette[size_t(i)].b;
        }
        sink.Add(p, 769);
    }
    // The parameters are left describing what was written, e.g. 8 bits and 3 samples for 24-bit
    // output.
    params.BITSPERSAMPLE = kind == 24 ? 8 : kind;
    params.SAMPLESPERPIXEL = kind == 24 ? 3 : 1;
}

// --- DCX ----------------------------------------------------------------------------

// The page table; empty when the stream is no DCX container.
bool ReadTable(TStream& stream, std::vector<uint32_t>& table, bool checkMagic)
{
    // Reads the magic, checked only when checkMagic is set, then 32-bit offsets up to a 0
    // terminator or kDCXMaxPages entries. A short read makes the result false. So does an offset
    // at or past the end, yet that offset still goes into the table. The position is always
    // restored.
    table.clear();
    TIEReadContext in(stream, nullptr, 4096);
    const int64_t pos = in.Pos();
    const int64_t size = in.End();
    uint8_t b[4];
    bool ok = in.Read(b, 4) == 4 && (!checkMagic || GetLE32(b) == kDCXMagic);
    while (ok && int32_t(table.size()) < kDCXMaxPages) {
        if (in.Read(b, 4) != 4) {
            ok = false;
            break;
        }
        const uint32_t off = GetLE32(b);
        if (off == 0)
            break;
        if (int64_t(off) >= size)
            ok = false;
        table.push_back(off);
    }
    in.Seek(pos, soBeginning);
    return ok;
}

// From the page's offset to the nearest larger one, or to the stream's end.
int64_t PageSize(const std::vector<uint32_t>& table, size_t page, int64_t streamSize)
{
    // Pages need not be in table order: offsets 100, 5000 and 2000 in a 9000-byte stream give
    // sizes 1900, 4000 and 3000.
    int64_t end = streamSize;
    for (uint32_t o : table)
        if (o > table[page] && int64_t(o) < end)
            end = o;
    return end - table[page];
}

void ReplaceContent(TStream& stream, TMemoryStream& content)
{
    // Truncates first, writes the new bytes, sets the size again and rewinds, so the stream holds
    // exactly the new container.
    stream.SetPosition(0);
    stream.SetSize(0);
    stream.WriteBuffer(content.Memory(), content.Size());
    stream.SetSize(content.Size());
    stream.SetPosition(0);
}

} // namespace

void ReadPcxStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, int64_t DataLength,
                   TProgressRec& Progress, bool Preview)
{
    // Allocation failures and library exceptions from the read become the abort flag instead of
    // leaving the call.
    try {
        ReadImpl(Stream, Bitmap, IOParams, DataLength, Progress, Preview);
    } catch (const std::bad_alloc&) {
        SetAbort(Progress);
    } catch (const Exception&) {
        SetAbort(Progress);
    }
}

void ReadPcx(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    // The file's size is passed as the data length; the reader clamps it to what is left after the
    // position.
    ReadPcxStream(f, Bitmap, IOParams, f.Size(), Progress, false);
}

void WritePcxStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    if (Bitmap)
        WriteImpl(Stream, Bitmap, IOParams, Progress);
}

void WritePcx(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    TSafeFileStream f(FileName);
    WritePcxStream(f, Bitmap, IOParams, Progress);
    // The file is committed only when the write was not aborted.
    if (!Aborted(Progress))
        f.Commit();
}

int32_t IEPCXEncodeLine(const uint8_t* Line, int32_t n, uint8_t* Out)
{
    return EncodeSamples<1>(Line, n, Out);
}

bool IEDCXTryStream(TStream& Stream)
{
    std::vector<uint32_t> table;
    // True only when the magic matches and the table reads through to its terminator with every
    // offset inside the stream.
    return ReadTable(Stream, table, true);
}

int32_t IEDCXCountStream(TStream& Stream)
{
    std::vector<uint32_t> table;
    // No magic check, and the validity result is ignored: this counts whatever entries were read.
    ReadTable(Stream, table, false);
    return int32_t(table.size());
}

void IEDCXReadStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                     bool Preview)
{
    std::vector<uint32_t> table;
    if (!ReadTable(Stream, table, true) || table.empty()) {
        SetAbort(Progress);
        return;
    }
    // The index is clamped to the pages, e.g. 7 with three pages reads page 2, and both index
    // fields then report it.
    const int32_t page = std::clamp(IOParams.DCX_IMAGEINDEX, 0, int32_t(table.size()) - 1);
    IOParams.SetImageIndex(page);
    IOParams.DCX_IMAGEINDEX = page;
    // Passing the page's own size lets the reader find that page's palette trailer.
    const int64_t size = PageSize(table, size_t(page), Stream.Size());
    Stream.SetPosition(table[size_t(page)]);
    ReadPcxStream(Stream, Bitmap, IOParams, size, Progress, Preview);
}

void IEDCXInsertStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    std::vector<uint32_t> table;
    const int64_t oldSize = Stream.Size();
    // An empty stream starts a new container; a non-empty one must already be a valid DCX.
    if (oldSize > 0) {
        Stream.SetPosition(0);
        if (!ReadTable(Stream, table, true)) {
            SetAbort(Progress);
            return;
        }
    }
    const int32_t pages = int32_t(table.size());
    const int32_t at = IOParams.DCX_IMAGEINDEX;
    if (at >= 0 && at <= pages && pages >= kDCXMaxPages) {
        SetAbort(Progress);  // the table holds no more pages
        return;
    }
    TMemoryStream out;
    uint8_t b[4];
    PutLE32(b, kDCXMagic);
    out.WriteBuffer(b, 4);
    // Table room for pages + 1 offsets and the 0 terminator: with 3 pages, the first page starts
    // at 4 + 5 × 4 = 24.
    std::vector<uint8_t> zeros(size_t(pages + 2) * 4, 0);
    out.WriteBuffer(zeros.data(), int64_t(zeros.size()));
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> copy;
    // The new page goes before old page at, and at == pages appends it. Old pages are copied at
    // their PageSize and packed in table order.
    for (int32_t p = 0; p <= pages; ++p) {
        if (p == at) {
            offsets.push_back(uint32_t(out.Position()));
            WritePcxStream(out, Bitmap, IOParams, Progress);
            // An abort returns before ReplaceContent, so Stream keeps its old content.
            if (Aborted(Progress))
                return;
        }
        if (p < pages) {
            const int64_t n = PageSize(table, size_t(p), oldSize);
            copy.resize(size_t(n));
            Stream.SetPosition(table[size_t(p)]);
            if (Stream.Read(copy.data(), n) != n) {
                SetAbort(Progress);
                return;
            }
            offsets.push_back(uint32_t(out.Position()));
            out.WriteBuffer(copy.data(), n);
        }
    }
    // The offsets are patched in once every page has been written and its position is known.
    for (size_t i = 0; i < offsets.size(); ++i)
        PutLE32(static_cast<uint8_t*>(out.Memory()) + 4 + 4 * i, offsets[i]);
    ReplaceContent(Stream, out);
}

void IEDCXDeleteStream(TStream& Stream, int32_t Index)
{
    std::vector<uint32_t> table;
    Stream.SetPosition(0);
    if (!ReadTable(Stream, table, true) || table.empty())
        return;
    const int32_t pages = int32_t(table.size());
    // The index is clamped, so -1 deletes page 0.
    Index = std::clamp(Index, 0, pages - 1);
    const int64_t oldSize = Stream.Size();
    TMemoryStream out;
    uint8_t b[4];
    PutLE32(b, kDCXMagic);
    out.WriteBuffer(b, 4);
    // Room for pages - 1 offsets and the terminator.
    std::vector<uint8_t> zeros(size_t(pages) * 4, 0);
    out.WriteBuffer(zeros.data(), int64_t(zeros.size()));
    std::vector<uint8_t> copy;
    size_t entry = 0;
    for (int32_t p = 0; p < pages; ++p) {
        if (p == Index)
            continue;
        const int64_t n = PageSize(table, size_t(p), oldSize);
        copy.resize(size_t(n));
        Stream.SetPosition(table[size_t(p)]);
        // A short read returns before ReplaceContent, leaving the stream unchanged.
        if (Stream.Read(copy.data(), n) != n)
            return;
        PutLE32(static_cast<uint8_t*>(out.Memory()) + 4 + 4 * entry++, uint32_t(out.Position()));
        out.WriteBuffer(copy.data(), n);
    }
    ReplaceContent(Stream, out);
}

int32_t EnumDCXIm(const std::string& FileName)
{
    // A file that cannot be opened raises; one that cannot be read counts 0.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    try {
        return IEDCXTryStream(f) ? IEDCXCountStream(f) : 0;
    } catch (const Exception&) {
        return 0;
    }
}

void PCXReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    // The picture is taken to run to the stream's end.
    ReadPcxStream(Stream, Bitmap, IOParams, Stream.Size() - Stream.Position(), Progress, Preview);
}

void DCXWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // The stream is emptied first, so the insert builds a new container with this bitmap as its
    // only page. The index is set to 0 for that and restored afterwards.
    Stream.SetPosition(0);
    Stream.SetSize(0);
    const int32_t index = IOParams.DCX_IMAGEINDEX;
    IOParams.DCX_IMAGEINDEX = 0;
    IEDCXInsertStream(Stream, Bitmap, IOParams, Progress);
    IOParams.DCX_IMAGEINDEX = index;
}
