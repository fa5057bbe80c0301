/*
 * Reads and writes Truevision TGA images. ReadImpl first looks for the 26-byte footer at the
 * stream end and, when its signature matches, loads the extension area's author, date, name,
 * background, aspect and gamma into the parameters. It then reads the header, id and colour map,
 * and decodes the rows, raw or run-length coded. Every depth but 1 is turned into 24-bit RGB, and
 * alpha is gathered in a separate mask handed to the caller. WriteImpl picks an output depth from
 * SAMPLESPERPIXEL, BITSPERSAMPLE and the mask, converts or quantizes a working copy, writes
 * header, id, map and top-down rows, appends an extension area and footer, and writes the depth it
 * used back into the parameters.
 */
#include "imaging/codecs/tgafilt.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/iecodecio.h"
#include "imaging/codecs/iereadcontext.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"

using namespace iecodec;

// Supplies the date a read reports when the file has no usable extension date stamp; pointing it
// elsewhere changes that default for every read.
TDateTime (*IETGAToday)() = Date;

namespace {

// Footer signature, placed at footer offset 8; with its terminating zero it is 18 bytes, which the
// writer copies whole so the footer ends at exactly 26 bytes.
const char kSignature[] = "TRUEVISION-XFILE.";
// Size of the TGA 2.0 extension area; the writer also stores it as the area's first 16-bit field.
constexpr int kExtSize = 495;

// Accepts the uncompressed colour-mapped, true-colour and grey types (1, 2, 3) and their
// run-length forms (9, 10, 11).
bool ValidType(int t)
{
    return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11;
}

// Depth 4 passes here and in TryTGA, but ReadImpl aborts on it before decoding pixels.
bool ValidDepth(int d)
{
    return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32;
}

// 5-5-5 colour scaled to the full range, as other readers show it.
inline uint8_t Scale5(uint32_t v)
{
    // Example: 31 gives 255, 16 gives 4080 / 31 = 131.
    return static_cast<uint8_t>((v & 31) * 255 / 31);
}

inline TRGB From555(uint32_t p)
{
    // TRGB is laid out blue, green, red, so the low five bits become blue and bits 10 to 14 become
    // red; bit 15 is ignored.
    return TRGB{Scale5(p), Scale5(p >> 5), Scale5(p >> 10)};
}

// A text field of at most n bytes, up to its first zero byte.
std::string Field(const uint8_t* p, size_t n)
{
    // strnlen bounds the scan, so a field with no zero byte yields all n bytes and never reads
    // past them.
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
}

void ReadImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress, bool preview,
              std::unique_ptr<TIEMask>& alphaOut, bool noAlpha)
{
    TIEReadContext in(stream, &progress);
    // Footer offsets are relative to this start, so a TGA inside a larger stream still finds its
    // extension area.
    const int64_t start = in.Pos();
    const int64_t end = in.End();
    params.TGA_AUTHOR.clear();
    params.TGA_IMAGENAME.clear();
    // Defaults are set first, so a file without footer or extension still leaves every TGA_ field
    // set.
    params.TGA_DATE = IETGAToday();
    params.TGA_BACKGROUND = TRGB{0, 0, 0};
    params.TGA_ASPECTRATIO = 1.0;
    params.TGA_GAMMA = 2.2;
    // 18 header bytes plus the 26-byte footer are the least a file with a footer can hold.
    if (end - start >= 18 + 26) {
        uint8_t f[26];
        if (in.ReadAt(end - 26, f, 26) && Field(f + 8, 18) == kSignature) {
            const int64_t ext = start + GetLE32(f);
            uint8_t e[kExtSize];
            // The offset must point past the 18-byte header and the whole area must fit before the
            // stream end; otherwise the defaults stay.
            if (GetLE32(f) >= 18 && ext + kExtSize <= end) {
                if (in.ReadAt(ext, e, kExtSize)) {
                    params.TGA_AUTHOR = Field(e + 2, 41);
                    // The date stamp is six 16-bit fields: month, day, year, hour, minute, second,
                    // the order the writer uses.
                    const int mo = GetLE16(e + 367), d = GetLE16(e + 369), y = GetLE16(e + 371);
                    const int hh = GetLE16(e + 373), mi = GetLE16(e + 375), ss = GetLE16(e + 377);
                    // A zero month, day or year, as WriteImpl stores when TGA_DATE is not
                    // positive, keeps today's date; the range checks reject values before
                    // EncodeDate sees them.
                    if (mo && d && y && y < 2500 && mo < 13 && d < 32 && hh < 24 && mi < 60 && ss < 60) {
                        try {
                            params.TGA_DATE = EncodeDate(y, mo, d) + EncodeTime(hh, mi, ss, 0);
                        } catch (const EConvertError&) {
                            // a day the calendar lacks keeps today
                        }
                    }
                    params.TGA_IMAGENAME = Field(e + 379, 41);
                    // The file holds red, green, blue at 471 to 473, as the writer stores them;
                    // TRGB takes them blue first.
                    params.TGA_BACKGROUND = TRGB{e[473], e[472], e[471]};
                    const int an = GetLE16(e + 474), ad = GetLE16(e + 476);
                    // Aspect and gamma are numerator/denominator pairs; a zero in either keeps the
                    // default, e.g. 22000/10000 gives 2.2.
                    if (an && ad)
                        params.TGA_ASPECTRATIO = double(an) / ad;
                    const int gn = GetLE16(e + 478), gd = GetLE16(e + 480);
                    if (gn && gd)
                        params.TGA_GAMMA = double(gn) / gd;
                }
            }
        }
    }
    // The footer probe moved the position, so the header read restarts at start.
    in.Seek(start, soBeginning);
    uint8_t h[18];
    in.Read(h, 18);
    const int idLen = h[0], mapType = h[1], type = h[2];
    const int mapFirst = GetLE16(h + 3), mapLen = GetLE16(h + 5), mapBits = h[7];
    const int32_t width = GetLE16(h + 12), height = GetLE16(h + 14);
    const int depth = h[16], desc = h[17];
    // A short header or an unknown type or depth aborts before any parameter other than the
    // footer-derived ones is changed.
    if (in.Short() || !ValidType(type) || !ValidDepth(depth)) {
        SetAbort(progress);
        return;
    }
    params.TGA_XPOS = GetLE16(h + 8);
    params.TGA_YPOS = GetLE16(h + 10);
    uint8_t id[256];
    // idLen is a single byte, so at most 255 bytes go into the 256-byte buffer.
    in.Read(id, idLen);
    params.TGA_DESCRIPTOR.assign(reinterpret_cast<const char*>(id), size_t(idLen));

    TRGB palette[256];
    uint8_t palAlpha[256];
    // Fallback palette of 8 red, 8 green and 4 blue levels, index = red*32 + green*4 + blue: index
    // 0 is r, g, b 28, 28, 60 and index 255 is 252, 252, 252. Map entries overwrite it; indices
    // the map does not cover keep it.
    for (int j = 0, i = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k)
            for (int l = 0; l < 4; ++l, ++i)
                palette[i] = TRGB{uint8_t(l * 64 + 60), uint8_t(k * 32 + 28), uint8_t(j * 32 + 28)};
    std::memset(palAlpha, 255, sizeof palAlpha);
    bool mapAlpha = false;
    params.FreeColorMap();
    if (mapType == 1) {
        // Bytes per map entry, rounded up: 15 and 16 bits take 2, 24 take 3, 32 take 4; entries
        // wider than 8 bytes are partly read and the rest skipped to stay aligned.
        const int entry = (mapBits + 7) / 8;
        uint8_t v[8] = {};
        // Every entry is read; only indices the 256-entry palette has are kept.
        for (int i = 0; i < mapLen; ++i) {
            in.Read(v, std::min(entry, 8));
            if (entry > 8)
                in.Skip(entry - 8);
            const int index = mapFirst + i;
            if (index > 255)
                continue;
            // Entry sizes other than 15, 16, 24 and 32 bits are read past, leaving the fallback
            // colour at that index.
            if (mapBits == 15 || mapBits == 16) {
                palette[index] = From555(GetLE16(v));
            } else if (mapBits == 24 || mapBits == 32) {
                palette[index] = TRGB{v[0], v[1], v[2]};
                if (mapBits == 32)
                    palAlpha[index] = v[3];
            }
        }
        mapAlpha = mapBits == 32;
        // The parameters get palette entries 0 to count-1, so when mapFirst is above zero the
        // lowest of these are fallback colours.
        const int count = std::min(mapLen, 256);
        params.SetColorMap(palette, count);
        params.TGA_GRAYLEVEL = false;
    } else {
        // Without a map an 8-bit image is taken as grey and a 1-bit one as black and white.
        if (depth == 8) {
            for (int i = 0; i < 256; ++i)
                palette[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
            params.TGA_GRAYLEVEL = true;
        } else if (depth == 1) {
            palette[0] = TRGB{0, 0, 0};
            palette[1] = TRGB{255, 255, 255};
        }
    }
    params.TGA_COMPRESSED = type >= 9;
    params.WIDTH = width;
    params.HEIGHT = height;
    params.SetDpiX(gDefaultDPIX);
    params.SetDpiY(gDefaultDPIY);
    switch (depth) {
    case 1: params.BITSPERSAMPLE = 1; params.SAMPLESPERPIXEL = 1; break;
    case 8: params.BITSPERSAMPLE = 8; params.SAMPLESPERPIXEL = 1; break;
    // 16-bit colour is reported as three 5-bit samples; 16-bit grey (types 3 and 11) is reset just
    // below to 8-bit grey plus an 8-bit alpha sample.
    case 16: params.BITSPERSAMPLE = 5; params.SAMPLESPERPIXEL = 3; break;
    case 24: params.BITSPERSAMPLE = 8; params.SAMPLESPERPIXEL = 3; break;
    case 32: params.BITSPERSAMPLE = 8; params.SAMPLESPERPIXEL = 4; break;
    // Only depth 4 reaches this case, as 4 bits by one sample.
    default: params.BITSPERSAMPLE = depth; params.SAMPLESPERPIXEL = 1; break;
    }
    const bool greyType = type == 3 || type == 11;
    if (depth == 16 && greyType) {
        params.BITSPERSAMPLE = 8;
        params.SAMPLESPERPIXEL = 2;
    }
    // Preview, or a null bitmap, stops once the parameters are filled; no pixel data is read.
    if (preview || !bitmap)
        return;
    if (width < 1 || height < 1 || depth == 4) {
        SetAbort(progress);  // nothing to show, or 4-bit pixels this reader does not decode
        return;
    }
    // Example: width 10 at 1 bit gives 2 packed bytes per row, each a value for the run-length
    // decoder; width 10 at 24 bits gives 10 values of 3 bytes.
    const int bpp = depth == 1 ? 1 : depth / 8;  // bytes per value (1-bit: a byte of 8 pixels)
    const int32_t values = depth == 1 ? (width + 7) / 8 : width;
    // A run packet of two bytes and more stands for at most 128 values.
    if (!in.CheckSize(uint64_t(values), uint64_t(height), uint64_t(bpp), 128))
        return;
    // Every depth but 1 is decoded into 24-bit RGB; 1-bit rows stay packed as stored.
    bitmap->Allocate(width, height, depth == 1 ? ie1g : ie24RGB);
    // Alpha is gathered for 32-bit pixels whose descriptor sets bit 3, for 8-bit pixels with a
    // 32-bit map, and for 16-bit grey with any attribute bits; NoAlpha turns it off.
    const bool wantAlpha =
        !noAlpha && ((depth == 32 && (desc & 8)) || (depth == 8 && mapAlpha) || (depth == 16 && greyType && (desc & 15)));
    std::unique_ptr<TIEMask> alpha;
    if (wantAlpha) {
        alpha = std::make_unique<TIEMask>();
        alpha->AllocateBits(width, height, 8);
        // Starts fully opaque, so rows never reached after an abort stay opaque.
        alpha->Fill(255);
        alpha->Full = false;
    }
    const bool rle = type >= 9;
    // Descriptor bit 5 puts the first stored row at the top; bit 4 means pixels run right to left.
    const bool topDown = (desc & 0x20) != 0;
    const bool rightToLeft = (desc & 0x10) != 0;
    std::vector<uint8_t> raw(size_t(values) * size_t(bpp));
    std::vector<uint8_t> alphaRow(size_t(width), 255);
    // Packet state carried from row to row.
    int left = 0;
    bool run = false;
    uint8_t runValue[4] = {};
    TIEAccessScope scope(bitmap, iedWrite);
    for (int32_t r = 0; r < height; ++r) {
        if (Aborted(progress))
            break;
        // Values of the row in file order.
        if (!rle) {
            in.Read(raw.data(), int64_t(raw.size()));
        } else {
            int32_t i = 0;
            while (i < values) {
                if (left == 0) {
                    const uint8_t hb = in.Byte();
                    left = (hb & 0x7F) + 1;
                    run = (hb & 0x80) != 0;
                    if (run)
                        in.Read(runValue, bpp);
                }
                // k is what the current packet still gives this row; any rest carries into the
                // next row.
                const int32_t k = std::min(left, values - i);
                uint8_t* d = raw.data() + size_t(i) * size_t(bpp);
                if (run && bpp == 3) {
                    for (int32_t j = 0; j < k; ++j, d += 3) {
                        d[0] = runValue[0];
                        d[1] = runValue[1];
                        d[2] = runValue[2];
                    }
                } else if (run) {
                    for (int32_t j = 0; j < k; ++j, d += bpp)
                        std::memcpy(d, runValue, size_t(bpp));
                } else {
                    in.Read(d, int64_t(k) * bpp);
                }
                left -= k;
                i += k;
            }
        }
        if (in.Short() && r == 0 && raw.empty())
            break;
        // Without bit 5 rows are stored bottom-up: with height 4 the first stored row goes to
        // scanline 3.
        const int32_t y = topDown ? r : height - 1 - r;
        auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        if (depth == 1) {
            std::memcpy(row, raw.data(), raw.size());
        } else {
            auto* d = reinterpret_cast<TRGB*>(row);
            const uint8_t* s = raw.data();
            switch (depth) {
            case 8:
                for (int32_t x = 0; x < width; ++x) {
                    // The palette gives the colour and palAlpha the alpha, 255 unless a 32-bit map
                    // set it.
                    d[x] = palette[s[x]];
                    alphaRow[size_t(x)] = palAlpha[s[x]];
                }
                break;
            case 16:
                if (greyType)
                    for (int32_t x = 0; x < width; ++x, s += 2) {
                        // 16-bit grey is a grey byte followed by an alpha byte.
                        d[x] = TRGB{s[0], s[0], s[0]};
                        alphaRow[size_t(x)] = s[1];
                    }
                else
                    for (int32_t x = 0; x < width; ++x, s += 2)
                        d[x] = From555(GetLE16(s));
                break;
            case 24:
                // File order blue, green, red matches TRGB, so 24-bit rows are copied as they are.
                std::memcpy(d, s, size_t(width) * 3);
                break;
            case 32:
                for (int32_t x = 0; x < width; ++x, s += 4) {
                    d[x] = TRGB{s[0], s[1], s[2]};
                    alphaRow[size_t(x)] = s[3];
                }
                break;
            }
            // Pixels and their alpha are reversed together so they stay paired.
            if (rightToLeft) {
                std::reverse(d, d + width);
                std::reverse(alphaRow.begin(), alphaRow.end());
            }
        }
        if (alpha)
            std::memcpy(alpha->GetScanLine(y), alphaRow.data(), size_t(width));
        // Progress is the share of rows done: after 50 of 200 rows it reports 25.
        Report(progress, static_cast<int>(Trunc((r + 1) * 100.0 / height)));
    }
    bitmap->FreeAllMaps();
    if (alpha) {
        alpha->SyncRect();
        // A mask that IsEmpty reports as empty is dropped, so alphaOut stays null; otherwise
        // SyncFull runs on it before it is handed out.
        if (alpha->IsEmpty())
            alpha.reset();
        else
            alpha->SyncFull();
    }
    alphaOut = std::move(alpha);
}

// --- writing ------------------------------------------------------------------------

// One row of n values of Bpp bytes, run-length coded; returns the bytes put in out.
template <int Bpp>
size_t EncodeRow(const uint8_t* p, int32_t n, uint8_t* out)
{
    // Each pass emits one packet of at most 128 values: a run packet when value i repeats, else a
    // raw packet. Example with Bpp 1 and values A A A B C C: 0x82 A, 0x00 B, 0x81 C, 6 bytes in
    // all.
    auto same = [p](int32_t a, int32_t b) {
        const uint8_t *x = p + size_t(a) * Bpp, *y = p + size_t(b) * Bpp;
        for (int i = 0; i < Bpp; ++i)
            if (x[i] != y[i])
                return false;
        return true;
    };
    size_t o = 0;
    int32_t i = 0;
    while (i < n) {
        int32_t k = 1;
        while (k < 128 && i + k < n && same(i, i + k))
            ++k;
        if (k >= 2) {
            out[o++] = uint8_t(0x80 | (k - 1));
            std::memcpy(out + o, p + size_t(i) * Bpp, Bpp);
            o += Bpp;
            i += k;
            continue;
        }
        // Raw values up to the first one that equals its successor.
        k = 1;
        // The raw packet stops before a value equal to its successor, so that pair can open the
        // next run packet.
        while (k < 128 && i + k < n && !(i + k + 1 < n && same(i + k, i + k + 1)))
            ++k;
        out[o++] = uint8_t(k - 1);
        std::memcpy(out + o, p + size_t(i) * Bpp, size_t(k) * Bpp);
        o += size_t(k) * Bpp;
        i += k;
    }
    return o;
}

// Picks the output depth, works on a converted copy where needed, then writes header, id, map,
// rows, extension area and footer in that order.
void WriteImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress, TIEMask* mask)
{
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // Width and height are 16-bit header fields, so larger images abort before anything is
    // written.
    if (w < 1 || h < 1 || w > 65535 || h > 65535) {
        SetAbort(progress);
        return;
    }
    const int64_t start = stream.Position();
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = bitmap;
    // The row loop reads only ie24RGB or ie1g scanlines, so other formats are converted once up
    // front.
    if (bitmap->GetPixelFormat() != ie24RGB && bitmap->GetPixelFormat() != ie1g) {
        copy = OpaqueCopyAs(bitmap, ie24RGB);
        src = copy.get();
    }
    int depth = 24;
    TRGB palette[256] = {};
    std::unique_ptr<TIEQuantizer> quantizer;
    // The mask counts only when it is not full, matches the image size and has 8 bits per pixel;
    // otherwise no alpha is written.
    const bool maskInUse = mask && !mask->Full && mask->Width == w && mask->Height == h && mask->BitsPerPixel == 8;
    // 1-bit output: a source of another format goes through _ConvertTo1bitEx, or a plain format
    // change when that returns nothing. 1-bit output is never compressed, so TGA_COMPRESSED is
    // cleared in the caller's parameters too.
    if (params.SAMPLESPERPIXEL == 1 && params.BITSPERSAMPLE == 1) {
        depth = 1;
        if (src->GetPixelFormat() != ie1g) {
            TRGB c0{}, c1{};
            std::unique_ptr<TIEBitmap> bits = _ConvertTo1bitEx(src, c0, c1);
            if (!bits) {
                bits = std::make_unique<TIEBitmap>();
                bits->Assign(src);
                bits->RemoveAlphaChannel();
                bits->SetPixelFormat(ie1g);
            }
            copy = std::move(bits);
            src = copy.get();
        }
        params.TGA_COMPRESSED = false;
    } else if (params.SAMPLESPERPIXEL == 1 && (params.BITSPERSAMPLE == 4 || params.BITSPERSAMPLE == 8)) {
        depth = params.BITSPERSAMPLE;
        if (src->GetPixelFormat() == ie1g) {
            copy = std::make_unique<TIEBitmap>();
            copy->Assign(src);
            copy->ConvertToPixelFormat(ie24RGB);
            src = copy.get();
        }
        quantizer = std::make_unique<TIEQuantizer>(src, palette, 1 << depth, -1, 0);
        params.FreeColorMap();
        params.SetColorMap(palette, 1 << depth);
        // 4-bit rows are written uncompressed; ReadImpl aborts on depth 4, so such files do not
        // read back through this codec.
        if (depth == 4)
            params.TGA_COMPRESSED = false;
    } else if (maskInUse) {
        depth = 32;
        params.TGA_COMPRESSED = false;
    }
    // A 1-bit source headed for 24- or 32-bit output is widened here, since the row loop then
    // reads TRGB pixels.
    if (src->GetPixelFormat() == ie1g && depth != 1) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(src);
        copy->ConvertToPixelFormat(ie24RGB);
        src = copy.get();
    }
    // Grey output still goes through the quantizer; each pixel is written as the grey of its
    // palette colour.
    const bool grey = depth == 8 && params.TGA_GRAYLEVEL;
    // Only 8- and 24-bit rows are run-length coded, whatever TGA_COMPRESSED says.
    const bool compressed = params.TGA_COMPRESSED && (depth == 8 || depth == 24);

    // 254 characters plus the zero written after them keep the id length within one byte: "abc"
    // gives length 4.
    std::string id = params.TGA_DESCRIPTOR.substr(0, 254);
    uint8_t hd[18] = {};
    hd[0] = uint8_t(id.size() + 1);
    // 1-bit and grey output use type 3 or 11 with no map, 4- and 8-bit colour the mapped types 1
    // or 9, and 24 and 32 bits types 2 or 10.
    const bool mapped = (depth == 4 || depth == 8) && !grey;
    hd[1] = mapped ? 1 : 0;
    if (depth == 1 || grey)
        hd[2] = compressed ? 11 : 3;
    else if (mapped)
        hd[2] = compressed ? 9 : 1;
    else
        hd[2] = compressed ? 10 : 2;
    if (depth == 4 || depth == 8) {
        PutLE16(hd + 5, uint32_t(1 << depth));
        hd[7] = 24;
    }
    PutLE16(hd + 8, uint32_t(params.TGA_XPOS));
    PutLE16(hd + 10, uint32_t(params.TGA_YPOS));
    PutLE16(hd + 12, uint32_t(w));
    PutLE16(hd + 14, uint32_t(h));
    hd[16] = uint8_t(depth);
    // 0x20 marks top-down rows, matching the loop that writes scanline 0 first; 32-bit output adds
    // 8 alpha bits.
    hd[17] = depth == 32 ? 0x28 : 0x20;
    TOutBuffer sink(stream, progress);
    sink.Add(hd, 18);
    sink.Add(id.c_str(), id.size() + 1);
    if (mapped) {
        // The map holds 16 or 256 entries of 3 bytes in blue, green, red order.
        std::vector<uint8_t> map(size_t(3) << depth);
        for (int i = 0; i < (1 << depth); ++i) {
            map[size_t(3 * i)] = palette[i].b;
            map[size_t(3 * i + 1)] = palette[i].g;
            map[size_t(3 * i + 2)] = palette[i].r;
        }
        sink.Add(map.data(), map.size());
    }

    const int bpp = depth == 32 ? 4 : depth == 24 ? 3 : 1;
    // Example: width 5 takes 1 byte at 1 bit, 3 bytes at 4 bits and 15 at 24 bits.
    const size_t rowBytes = depth == 1 ? size_t((w + 7) / 8) : depth == 4 ? size_t((w + 1) / 2) : size_t(w) * bpp;
    std::vector<uint8_t> row(rowBytes + 4, 0);
    // EncodeRow emits at most one header byte per value, so twice the row size always suffices.
    std::vector<uint8_t> out(rowBytes * 2 + 16);
    TIEAccessScope scope(src, iedRead);
    for (int32_t y = 0; y < h; ++y) {
        if (Aborted(progress))
            break;
        const auto* s = static_cast<const uint8_t*>(src->GetScanLine(y));
        const uint8_t* data = row.data();
        switch (depth) {
        case 1:
            std::memcpy(row.data(), s, rowBytes);
            break;
        case 4: {
            std::memset(row.data(), 0, rowBytes);
            const auto* rgb = reinterpret_cast<const TRGB*>(s);
            for (int32_t x = 0; x < w; ++x) {
                const auto i = uint8_t(std::clamp(quantizer->GetRGBIndex(rgb[x]), 0, 15));
                // Even x goes in the high nibble: pixels 0 and 1 share byte 0, pixel 0 on top.
                row[size_t(x >> 1)] |= (x & 1) ? i : uint8_t(i << 4);
            }
            break;
        }
        case 8: {
            const auto* rgb = reinterpret_cast<const TRGB*>(s);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t i = std::clamp(quantizer->GetRGBIndex(rgb[x]), 0, 255);
                row[size_t(x)] = grey ? uint8_t(_RGBToGray(palette[i])) : uint8_t(i);
            }
            break;
        }
        case 24:
            // 24-bit rows go straight from the scanline, already in blue, green, red order.
            data = s;
            break;
        case 32: {
            // Only maskInUse leads to depth 32, so mask is present and matches the image; the
            // source is 24-bit here, hence the 3-byte step.
            const uint8_t* a = mask->GetScanLine(y);
            uint8_t* d = row.data();
            for (int32_t x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = a[x];
            }
            break;
        }
        }
        if (compressed) {
            // compressed holds only at 8 or 24 bits, so bpp is 1 or 3 here.
            const size_t n = bpp == 3 ? EncodeRow<3>(data, w, out.data()) : EncodeRow<1>(data, w, out.data());
            sink.Add(out.data(), n);
        } else {
            sink.Add(data, rowBytes);
        }
        Report(progress, static_cast<int>(Trunc((y + 1) * 100.0 / h)));
    }
    src->FreeAllMaps();

    uint8_t e[kExtSize] = {};
    PutLE16(e, kExtSize);
    // At most 40 bytes are copied, so the zeroed 41-byte field keeps a terminator.
    std::memcpy(e + 2, params.TGA_AUTHOR.data(), std::min<size_t>(params.TGA_AUTHOR.size(), 40));
    int yy = 0, mo = 0, dd = 0, hh = 0, mi = 0, ss = 0, ms = 0;
    // A date of zero or below leaves the stamp all zero, which ReadImpl takes as no date.
    if (params.TGA_DATE > 0) {
        DecodeDate(params.TGA_DATE, yy, mo, dd);
        DecodeTime(params.TGA_DATE, hh, mi, ss, ms);
    }
    const int date[6] = {mo, dd, yy, hh, mi, ss};
    for (int i = 0; i < 6; ++i)
        PutLE16(e + 367 + 2 * i, uint32_t(date[i]));
    std::memcpy(e + 379, params.TGA_IMAGENAME.data(), std::min<size_t>(params.TGA_IMAGENAME.size(), 40));
    e[471] = params.TGA_BACKGROUND.r;
    e[472] = params.TGA_BACKGROUND.g;
    e[473] = params.TGA_BACKGROUND.b;
    // Ratios are stored over 10000 and clamped to 16 bits: gamma 2.2 gives 22000/10000, and an
    // aspect above 6.5535 is cut to 65535.
    PutLE16(e + 474, uint32_t(std::clamp<int64_t>(Trunc(params.TGA_ASPECTRATIO * 10000), 0, 65535)));
    PutLE16(e + 476, 10000);
    PutLE16(e + 478, uint32_t(std::clamp<int64_t>(Trunc(params.TGA_GAMMA * 10000), 0, 65535)));
    PutLE16(e + 480, 10000);
    // Buffered rows must reach the stream before Position is read, or the offset would fall short.
    sink.Flush();
    // Relative to start, since ReadImpl adds it to its own start.
    const int64_t extOffset = stream.Position() - start;
    Put(stream, progress, e, kExtSize);
    uint8_t f[26] = {};
    // The developer directory offset at byte 4 stays zero.
    PutLE32(f, uint32_t(extOffset));
    std::memcpy(f + 8, kSignature, sizeof kSignature);
    Put(stream, progress, f, 26);
    // The parameters end up describing what was written: 32-bit output gives 8 bits by 4 samples.
    params.BITSPERSAMPLE = depth == 24 || depth == 32 ? 8 : depth;
    params.SAMPLESPERPIXEL = depth == 24 ? 3 : depth == 32 ? 4 : 1;
}

} // namespace

bool TryTGA(TStream& Stream)
{
    // Accepts only a known type and depth, map type 0 or 1 and non-zero width and height; a short
    // read fails, and the position is restored either way.
    const int64_t pos = Stream.Position();
    uint8_t h[18];
    const bool got = Stream.Read(h, 18) == 18;
    Stream.SetPosition(pos);
    return got && ValidType(h[2]) && ValidDepth(h[16]) && h[1] <= 1 && GetLE16(h + 12) && GetLE16(h + 14);
}

void ReadTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TIEMask>& AlphaChannel, bool NoAlpha)
{
    // Cleared first, so an early return leaves no mask from an earlier call.
    AlphaChannel.reset();
    ReadImpl(Stream, Bitmap, IOParams, Progress, Preview, AlphaChannel, NoAlpha);
}

void WriteTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    TIEMask* AlphaMask)
{
    // A null bitmap writes nothing and leaves the abort flag alone.
    if (Bitmap)
        WriteImpl(Stream, Bitmap, IOParams, Progress, AlphaMask);
}

void TGAReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    std::unique_ptr<TIEMask> alpha;
    // The old alpha channel goes first, so an image read without alpha does not keep a stale one.
    if (Bitmap && !Preview)
        Bitmap->RemoveAlphaChannel();
    // NoAlpha follows Preview, so a preview never builds a mask.
    ReadTGAStream(Stream, Bitmap, IOParams, Progress, Preview, alpha, Preview);
    if (alpha && Bitmap && !Preview)
        Bitmap->GetAlphaChannel()->CopyFromTIEMask(alpha.get());
}

void TGAWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // The mask is owned here and lives until the write returns.
    const std::unique_ptr<TIEMask> mask = AlphaMaskOf(Bitmap);
    WriteTGAStream(Stream, Bitmap, IOParams, Progress, mask.get());
}
