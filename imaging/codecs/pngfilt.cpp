/*
 * Decodes and encodes PNG pictures through libpng, mapping PNG colour types to the bitmap's pixel
 * formats and back. Both directions share TPngIO, which the callbacks reach through libpng's I/O,
 * error and memory pointers; any libpng error longjmps back into Guarded, which turns it into
 * false. ReadImpl must create the structs, set OnRead, read the header, set transforms and update
 * the info before rows; it fills the parameters, then decodes rows straight into scanlines or
 * through a BGRA buffer split into colour and alpha. WriteImpl picks a source bitmap, colour type,
 * depth and palette from the parameters and alpha mask, builds each row as libpng takes it and
 * raises EInvalidGraphic on libpng errors, while stream write failures only set the abort flag.
 */
#include "imaging/codecs/pngfilt.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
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

namespace {

// Message of every EInvalidGraphic the writer raises.
const char* const kWriteError = "Error on creating PNG";

// What libpng's callbacks reach through its I/O and error pointers.
struct TPngIO {
    // OnWrite's target; set only by WriteImpl.
    TStream* Stream = nullptr;   // writing
    // OnRead's source; set only by ReadImpl.
    TIEReadContext* In = nullptr;  // reading
    // OnWrite sets the abort flag of this record when a write falls short.
    TProgressRec* Progress = nullptr;
    // Lets the reader keep the rows already decoded without setting the abort flag, instead of
    // treating the error as corrupt data.
    bool Truncated = false;  // the stream ended before libpng had its bytes
    // No block libpng asks for is larger: a chunk's claimed length must not
    // allocate more than the stream could hold.
    size_t AllocLimit = ~size_t(0);
};

// libpng's allocator for the read structs, found through the memory pointer; with no TPngIO there
// is no limit. A block above AllocLimit gets null, so the allocation fails inside libpng rather
// than reserving whatever a chunk claims.
png_voidp OnMalloc(png_structp png, png_alloc_size_t size)
{
    const auto* io = static_cast<const TPngIO*>(png_get_mem_ptr(png));
    if (io && size > io->AllocLimit)
        return nullptr;
    return std::malloc(size);
}

// Pairs with the std::malloc in OnMalloc.
void OnFree(png_structp, png_voidp p)
{
    std::free(p);
}

// libpng's error handler must not return: png_longjmp goes back to the setjmp in Guarded with 1,
// so the message is dropped and the caller only sees false.
[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are dropped; reading and writing go on.
void OnWarning(png_structp, png_const_charp) {}

// libpng needs exactly length bytes. A short read, or an exception from the context (not let out
// into libpng's C frames), marks the stream truncated and raises the libpng error, which lands in
// Guarded.
void OnRead(png_structp png, png_bytep data, size_t length)
{
    auto* io = static_cast<TPngIO*>(png_get_io_ptr(png));
    int64_t got = -1;
    try {
        got = io->In->Read(data, static_cast<int64_t>(length));
    } catch (...) {
        got = -1;
    }
    if (got != static_cast<int64_t>(length)) {
        io->Truncated = true;
        png_error(png, "unexpected end of stream");
    }
}

// A failed or short write does not raise a libpng error; it sets the abort flag, and WriteImpl's
// row loop stops at its next check and skips png_write_end.
void OnWrite(png_structp png, png_bytep data, size_t length)
{
    auto* io = static_cast<TPngIO*>(png_get_io_ptr(png));
    int64_t put = -1;
    try {
        put = io->Stream->Write(data, static_cast<int64_t>(length));
    } catch (...) {
        put = -1;
    }
    if (put != static_cast<int64_t>(length))
        SetAbort(*io->Progress);
}

// libpng's flush requests do nothing here.
void OnFlush(png_structp) {}

// Runs one call into libpng; false when libpng reported an error. Nothing
// with a destructor lives between the jump point and the call.
template <typename F>
bool Guarded(png_structp png, F&& call)
{
    // setjmp gives 0 when the jump point is set and 1 when OnError jumps back from inside call,
    // skipping the rest of call.
    if (setjmp(png_jmpbuf(png)))
        return false;
    call();
    return true;
}

// Frees the read structs on every return from ReadImpl, early aborts included; Info is passed only
// once it was created.
struct TReadStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TReadStructs() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// Same for writing; WriteImpl's throws pass through this destructor.
struct TWriteStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TWriteStructs() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

// Pixels per metre to dots per inch: ppm / 100 is per centimetre, times 2.54 per inch; 2835 gives
// 28.35 * 2.54 = 72.009, rounded to 72. A 0 (no pHYs) gives the fallback.
int32_t DpiOf(png_uint_32 ppm, int32_t fallback)
{
    return ppm ? Round32(ppm / 100.0 * 2.54) : fallback;
}

// Black-and-white 1-bit palettes stay ie1g; the second answer says the bits
// must be inverted (white first).
enum class TMono { No, BlackWhite, WhiteBlack };

// Only the first two entries are looked at; a palette of one black entry counts as
// black-and-white, and no entries gives No. Example: {255,255,255},{0,0,0} gives WhiteBlack.
TMono MonoPalette(png_colorp plte, int n)
{
    if (n < 2)
        return n == 1 && plte[0].red == 0 && plte[0].green == 0 && plte[0].blue == 0 ? TMono::BlackWhite : TMono::No;
    auto is = [](const png_color& c, int v) { return c.red == v && c.green == v && c.blue == v; };
    if (is(plte[0], 0) && is(plte[1], 255))
        return TMono::BlackWhite;
    if (is(plte[0], 255) && is(plte[1], 0))
        return TMono::WhiteBlack;
    return TMono::No;
}

// Preview, or a null bitmap, stops after the parameters; bad data sets the abort flag and never
// raises.
void ReadImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress, bool preview)
{
    TIEReadContext in(stream, &progress);
    TPngIO io;
    io.In = &in;
    io.Progress = &progress;
    // Bytes left in the stream plus 32 MiB; a chunk claiming more than that fails its allocation.
    io.AllocLimit = size_t(in.Left()) + (size_t(32) << 20);
    TReadStructs s;
    // io is both the error and the memory pointer, so OnMalloc can find AllocLimit.
    s.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning, &io, OnMalloc, OnFree);
    if (!s.Png) {
        SetAbort(progress);
        return;
    }
    s.Info = png_create_info_struct(s.Png);
    if (!s.Info) {
        SetAbort(progress);
        return;
    }
    png_structp png = s.Png;
    png_infop info = s.Info;
    // Must be in place before png_read_info, which reads the signature and header through OnRead.
    png_set_read_fn(png, &io, OnRead);
    // Ancillary chunks (text, profiles) are held in memory only up to 8 MB,
    // decompressed or not, and only so many of them.
    png_set_chunk_malloc_max(png, 8000000);
    png_set_chunk_cache_max(png, 1000);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    // Bad signature, CRC or a short stream here aborts with the parameters still untouched.
    if (!Guarded(png, [&] {
            png_read_info(png, info);
            png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
        })) {
        SetAbort(progress);
        return;
    }

    // Cleared even when the image has no text, so the previous picture's pairs do not stay; a null
    // key or text becomes an empty string.
    params.PNG_TEXTKEYLIST.Clear();
    params.PNG_TEXTVALUELIST.Clear();
    png_textp text = nullptr;
    int textCount = 0;
    if (Guarded(png, [&] { png_get_text(png, info, &text, &textCount); }))
        for (int i = 0; i < textCount; ++i) {
            params.PNG_TEXTKEYLIST.Add(text[i].key ? text[i].key : "");
            params.PNG_TEXTVALUELIST.Add(text[i].text ? std::string(text[i].text, text[i].text_length) : "");
        }

    png_colorp plte = nullptr;
    int plteCount = 0;
    // A failed palette read leaves plte null and plteCount 0; MonoPalette then answers No and the
    // parameters get no colour map.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        Guarded(png, [&] { png_get_PLTE(png, info, &plte, &plteCount); });

    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    // A tRNS chunk (a palette's alphas, or the colour key of a grey or RGB
    // image) becomes the alpha channel whatever the colour type and depth;
    // the native formats have no room for it.
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Keeps 8-bit palette and 8-bit grey one byte per pixel when the caller asked for native
    // formats.
    const bool native =
        params.ISNATIVEPIXELFORMAT && !trns && depth == 8 && (palette || colorType == PNG_COLOR_TYPE_GRAY);
    // A 1-bit palette of other colours than black and white is expanded like
    // the deeper ones, so that its colours show; so is any 1-bit image with
    // transparency.
    const TMono mono = depth == 1 && palette ? MonoPalette(plte, plteCount) : TMono::BlackWhite;
    const bool packed1 = depth == 1 && mono != TMono::No && !trns;
    // Everything else becomes 8-bit BGR or BGRA: palettes and low grey expanded, tRNS turned into
    // alpha, 16 bits cut to 8, grey copied to three samples, and the order swapped to match TRGB's
    // blue, green, red layout.
    bool ok = Guarded(png, [&] {
        if (!native && !packed1) {
            if (palette || (colorType == PNG_COLOR_TYPE_GRAY && depth < 8))
                png_set_expand(png);
            if (trns)
                png_set_tRNS_to_alpha(png);
            if (depth == 16)
                png_set_strip_16(png);
            if (depth < 8)
                png_set_packing(png);
            if (grey)
                png_set_gray_to_rgb(png);
            png_set_bgr(png);
        }
    });
    int passes = 1;
    ok = ok && Guarded(png, [&] {
        // 7 for Adam7, else 1; each row is then read once per pass. Both calls must come before
        // the rows so rowbytes and channels reflect the transforms.
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
    });
    if (!ok) {
        SetAbort(progress);
        return;
    }

    params.WIDTH = static_cast<int32_t>(width);
    params.HEIGHT = static_cast<int32_t>(height);
    // Describe the file, not the bitmap: a 16-bit file reports 16 though its rows are cut to 8;
    // palette and grey report one sample.
    params.BITSPERSAMPLE = depth;
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB: params.SAMPLESPERPIXEL = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: params.SAMPLESPERPIXEL = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: params.SAMPLESPERPIXEL = 4; break;
    default: params.SAMPLESPERPIXEL = 1; break;
    }
    params.SetDpiX(DpiOf(png_get_x_pixels_per_meter(png, info), gDefaultDPIX));
    params.SetDpiY(DpiOf(png_get_y_pixels_per_meter(png, info), gDefaultDPIY));
    // The old map is dropped even when the new picture has no palette; entries are stored in TRGB
    // order.
    params.FreeColorMap();
    if (palette && plte && plteCount > 0) {
        std::vector<TRGB> map(static_cast<size_t>(plteCount));
        for (int i = 0; i < plteCount; ++i)
            map[size_t(i)] = TRGB{plte[i].blue, plte[i].green, plte[i].red};
        params.SetColorMap(map.data(), plteCount);
    }
    params.PNG_INTERLACED = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (preview || !bitmap)
        return;

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Deflate packs at most about a thousand bytes into one.
    if (!in.CheckSize(rowBytes, height, 1, 1100))
        return;
    // ie1g for packed black-and-white, ie8p or ie8g for native, else 24-bit with any alpha split
    // off.
    TIEPixelFormat format = ie24RGB;
    if (depth == 1 && packed1)
        format = ie1g;
    else if (native)
        format = palette ? ie8p : ie8g;
    // The row size the chosen format expects, e.g. width 10 as ie1g needs (10 + 7) / 8 = 2 bytes,
    // and with four channels 40; any other libpng row size, or a 24-bit row of 1 or 2 channels,
    // aborts before scanlines are written.
    size_t needed = 0;
    switch (format) {
    case ie1g: needed = (width + 7) / 8; break;
    case ie8p:
    case ie8g: needed = width; break;
    default: needed = size_t(width) * (channels == 4 ? 4 : 3); break;
    }
    if (rowBytes != needed || (format == ie24RGB && channels != 3 && channels != 4)) {
        SetAbort(progress);
        return;
    }
    bitmap->Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height), format);
    // All 256 entries are set; those past the file's palette are black.
    if (format == ie8p) {
        for (int i = 0; i < 256; ++i)
            bitmap->SetPalette(i, i < plteCount ? TRGB{plte[i].blue, plte[i].green, plte[i].red} : TRGB{0, 0, 0});
    }
    TIEBitmap* alpha = nullptr;
    std::vector<uint8_t> buffer;
    // BGRA rows land in buffer first. Interlaced images need the whole image there, since each
    // pass refines rows that must persist; otherwise one row is reused. resize zero-fills it.
    if (channels == 4) {
        alpha = bitmap->GetAlphaChannel();
        alpha->Full = false;
        buffer.resize(rowBytes * (passes > 1 ? height : 1));
    }

    // Progress spreads over all passes: height 100 with Adam7 gives 100 / 700 per row, so 50%
    // after 350 rows.
    const double factor = 100.0 / (double(height) * passes);
    int64_t done = 0;
    bool stop = false;
    {
        // Interlaced reads need read access too, as libpng combines each pass with what earlier
        // passes left in the row.
        TIEAccessScope scope(bitmap, passes > 1 ? TIEDataAccess(iedRead | iedWrite) : TIEDataAccess(iedWrite));
        for (int pass = 0; pass < passes && !stop; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_bytep row = channels == 4 ? buffer.data() + (passes > 1 ? rowBytes * y : 0)
                                              : static_cast<png_bytep>(bitmap->GetScanLine(int32_t(y)));
                // A short stream keeps the rows so far without aborting; any other decode error
                // sets the abort flag.
                if (!Guarded(png, [&] { png_read_rows(png, &row, nullptr, 1); })) {
                    if (!io.Truncated)
                        SetAbort(progress);
                    stop = true;
                    break;
                }
                // Only the last pass leaves a row complete, so only then is BGRA split into BGR
                // and alpha.
                if (channels == 4 && pass == passes - 1) {
                    auto* d = static_cast<uint8_t*>(bitmap->GetScanLine(int32_t(y)));
                    auto* a = static_cast<uint8_t*>(alpha->GetScanLine(int32_t(y)));
                    for (png_uint_32 x = 0; x < width; ++x) {
                        d[0] = row[0];
                        d[1] = row[1];
                        d[2] = row[2];
                        a[x] = row[3];
                        d += 3;
                        row += 4;
                    }
                }
                ++done;
                Report(progress, static_cast<int>(Trunc(double(done) * factor)));
                if (Aborted(progress)) {
                    stop = true;
                    break;
                }
            }
        }
    }
    // Rows of an interlaced alpha image that the passes did reach before the
    // data ended still go to the bitmap.
    if (channels == 4 && passes > 1 && stop && !Aborted(progress))
        for (png_uint_32 y = 0; y < height; ++y) {
            const uint8_t* row = buffer.data() + rowBytes * y;
            auto* d = static_cast<uint8_t*>(bitmap->GetScanLine(int32_t(y)));
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(int32_t(y)));
            for (png_uint_32 x = 0; x < width; ++x, d += 3, row += 4) {
                d[0] = row[0];
                d[1] = row[1];
                d[2] = row[2];
                a[x] = row[3];
            }
        }
    bitmap->FreeAllMaps();
    if (alpha)
        alpha->FreeAllMaps();
    // WhiteBlack files store 0 as white; inverting makes the bits match a black-first palette like
    // BlackWhite files.
    if (format == ie1g && mono == TMono::WhiteBlack)
        _Negative1BitEx(bitmap);
    // Chunks after the image data are read only when all rows arrived; an error there aborts
    // unless the stream was short.
    if (!stop && !Guarded(png, [&] { png_read_end(png, nullptr); }) && !io.Truncated)
        SetAbort(progress);
}

// --- writing ------------------------------------------------------------------------

// Palette depths PNG has: 1, 2, 4, 8.
int PaletteDepth(int32_t bits)
{
    // Rounds up to a PNG palette depth: 3 gives 4, anything above 4 gives 8, 0 or less gives 1.
    if (bits <= 1)
        return 1;
    if (bits <= 2)
        return 2;
    if (bits <= 4)
        return 4;
    return 8;
}

void WriteImpl(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TProgressRec& progress, TIEMask* mask)
{
    // Empty bitmaps set the abort flag; nothing is written.
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (w < 1 || h < 1) {
        SetAbort(progress);
        return;
    }
    // The bitmap to encode.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = bitmap;
    const TIEPixelFormat format = bitmap->GetPixelFormat();
    // The mask counts only when partial, the bitmap's size and 8-bit; otherwise the picture is
    // written opaque.
    const bool maskInUse = mask && !mask->Full && mask->Width == w && mask->Height == h && mask->BitsPerPixel == 8;
    // One sample means palette or grey output; anything else is RGB, with alpha when the mask is
    // in use.
    const bool indexed = params.SAMPLESPERPIXEL == 1;
    // One bit keeps a picture's two colours as a two-entry palette, or its
    // one opaque colour after a transparent entry (PNG_BACKGROUND, as in the
    // deeper transparent palettes); only black and white stay grey.
    std::vector<png_color> plte;
    bool twoColours = false;   // src's bits index plte
    bool keyedColour = false;  // index 0 where the mask is below 255, else 1
    // More opaque colours than one beside transparency: the transparent
    // palette of the deeper depths, with two colours.
    bool twoAndMask = false;
    const auto entry = [](TRGB c) { return png_color{c.r, c.g, c.b}; };
    // Starting from PNG_BACKGROUND, c ends as the single opaque colour when there is at most one;
    // then the bits come from the mask. More colours go through the quantizer at depth 2 from a
    // 24-bit copy.
    if (indexed && params.BITSPERSAMPLE <= 1 && maskInUse) {
        TRGB c = params.PNG_BACKGROUND;
        if (IEOpaqueColours(bitmap, [mask](int32_t y) { return mask->GetScanLine(y); }, c) <= 1) {
            keyedColour = true;
            plte = {entry(params.PNG_BACKGROUND), entry(c)};
        } else {
            twoAndMask = true;
            if (format != ie24RGB) {
                copy = OpaqueCopyAs(bitmap, ie24RGB);
                src = copy.get();
            }
        }
    } else if (indexed && params.BITSPERSAMPLE <= 1) {
        // Two colours other than black then white become a palette; without bits from
        // IETwoColourBits the picture is converted to ie1g and written as 1-bit grey. An ie1g
        // bitmap is used as it is.
        if (format != ie1g) {
            TRGB c0{}, c1{};
            std::unique_ptr<TIEBitmap> bits = IETwoColourBits(bitmap, c0, c1);
            if (bits && !(c0 == TRGB{0, 0, 0} && c1 == TRGB{255, 255, 255})) {
                twoColours = true;
                plte = {entry(c0), entry(c1)};
            }
            copy = bits ? std::move(bits) : OpaqueCopyAs(bitmap, ie1g);
            src = copy.get();
        }
    } else if (indexed) {
        // The quantizer takes 24-bit, paletted and grey bitmaps as they are.
        const bool takes = format == ie24RGB || (!maskInUse && (format == ie8g || format == ie16g)) ||
                           (format == ie8p && !maskInUse && PaletteDepth(params.BITSPERSAMPLE) == 8);
        if (!takes) {
            copy = OpaqueCopyAs(bitmap, ie24RGB);
            src = copy.get();
        }
    } else if (format != ie24RGB) {
        copy = OpaqueCopyAs(bitmap, ie24RGB);
        src = copy.get();
    }
    const TIEPixelFormat srcFormat = src->GetPixelFormat();

    // Colour type, depth, palette.
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    std::vector<TRGB> quantPalette(256, TRGB{0, 0, 0});
    std::unique_ptr<TIEQuantizer> quantizer;
    bool greyOut = false;
    if (!indexed) {
        colorType = maskInUse ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    } else if (twoColours || keyedColour) {
        colorType = PNG_COLOR_TYPE_PALETTE;
        depth = 1;
    } else if (srcFormat == ie1g) {
        colorType = PNG_COLOR_TYPE_GRAY;
        depth = 1;
    } else if (maskInUse) {
        // 2^BITSPERSAMPLE, clamped to 1..8 bits, at most 255, leaving index 0 for the transparent
        // background: 8 bits gives 255 colours and 256 entries; 1 bit gives 2 colours, 3 entries
        // and depth 2.
        const int colours = std::min(1 << std::clamp(params.BITSPERSAMPLE, 1, 8), 255);
        quantizer = std::make_unique<TIEQuantizer>(src, quantPalette.data(), colours, -1, 0);
        colorType = PNG_COLOR_TYPE_PALETTE;
        depth = twoAndMask ? 2 : 8;
        const TRGB bg = params.PNG_BACKGROUND;
        plte.push_back(png_color{bg.r, bg.g, bg.b});
        for (int i = 0; i < colours; ++i)
            plte.push_back(png_color{quantPalette[size_t(i)].r, quantPalette[size_t(i)].g, quantPalette[size_t(i)].b});
    } else {
        depth = PaletteDepth(params.BITSPERSAMPLE);
        const int colours = 1 << depth;
        // A paletted source gets 256 colours so its own indexes can be copied unchanged.
        quantizer = std::make_unique<TIEQuantizer>(src, quantPalette.data(), srcFormat == ie8p ? 256 : colours, -1, 0);
        if ((quantizer->Grey && srcFormat != ie8p) || srcFormat == ie8g || srcFormat == ie16g) {
            // Grey images keep their levels: 8-bit grey, 16-bit when asked.
            greyOut = true;
            colorType = PNG_COLOR_TYPE_GRAY;
            // 16 bits only when at least 16 are asked for.
            depth = params.BITSPERSAMPLE >= 16 ? 16 : 8;
            quantizer.reset();
        } else {
            colorType = PNG_COLOR_TYPE_PALETTE;
            const int n = srcFormat == ie8p ? 256 : colours;
            for (int i = 0; i < n; ++i)
                plte.push_back(
                    png_color{quantPalette[size_t(i)].r, quantPalette[size_t(i)].g, quantPalette[size_t(i)].b});
        }
    }

    TPngIO io;
    io.Stream = &stream;
    io.Progress = &progress;
    TWriteStructs s;
    s.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (!s.Png)
        throw EInvalidGraphic(kWriteError);
    s.Info = png_create_info_struct(s.Png);
    if (!s.Info)
        throw EInvalidGraphic(kWriteError);
    png_structp png = s.Png;
    png_infop info = s.Info;

    // Text chunks whose keyword libpng would refuse are left out.
    const int textCount = std::min(params.PNG_TEXTKEYLIST.Count(), params.PNG_TEXTVALUELIST.Count());
    std::vector<png_text> texts;
    for (int i = 0; i < textCount; ++i) {
        const std::string& key = params.PNG_TEXTKEYLIST[i];
        if (key.empty() || key.size() > 79)
            continue;
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        // libpng takes char pointers; these point into the parameters' strings.
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(params.PNG_TEXTVALUELIST[i].c_str());
        t.text_length = params.PNG_TEXTVALUELIST[i].size();
        texts.push_back(t);
    }

    // Palette images store an index, RGB ones 16-bit channels; grey output and keyed one-colour
    // images keep the zeroed value, which for the latter is the background entry.
    png_color_16 background{};
    if (quantizer) {
        if (maskInUse) {
            background.index = 0;
        } else {
            // Masked palettes put the background at index 0; otherwise its exact index, or the
            // nearest palette colour when there is none.
            int32_t i = quantizer->GetRGBIndex(params.PNG_BACKGROUND);
            if (i < 0 || i >= int32_t(plte.size()))
                i = _GetSimilColor(quantPalette.data(), int32_t(plte.size()), params.PNG_BACKGROUND);
            background.index = static_cast<png_byte>(i);
        }
    } else if (twoColours) {
        const TRGB two[2] = {TRGB{plte[0].blue, plte[0].green, plte[0].red},
                             TRGB{plte[1].blue, plte[1].green, plte[1].red}};
        background.index = static_cast<png_byte>(_GetSimilColor(two, 2, params.PNG_BACKGROUND));
    } else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        // 8 to 16 bits by 257: 255 gives 65535.
        background.red = static_cast<png_uint_16>(params.PNG_BACKGROUND.r * 257);
        background.green = static_cast<png_uint_16>(params.PNG_BACKGROUND.g * 257);
        background.blue = static_cast<png_uint_16>(params.PNG_BACKGROUND.b * 257);
    }

    int passes = 1;
    // All header setup runs in one guarded call; any libpng error raises.
    const bool ok = Guarded(png, [&] {
        png_set_write_fn(png, &io, OnWrite, OnFlush);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
                     params.PNG_INTERLACED ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!plte.empty())
            png_set_PLTE(png, info, plte.data(), int(plte.size()));
        if (maskInUse && colorType == PNG_COLOR_TYPE_PALETTE) {
            png_byte zero = 0;
            // One alpha of 0: index 0 fully transparent, every other entry opaque.
            png_set_tRNS(png, info, &zero, 1, nullptr);
        }
        // DPI to pixels per metre: 72 * 100 / 2.54 = 2834.6, rounded to 2835; negatives become 0.
        png_set_pHYs(png, info, png_uint_32(std::max<int64_t>(0, Round(params.DPIX * 100 / 2.54))),
                     png_uint_32(std::max<int64_t>(0, Round(params.DPIY * 100 / 2.54))), PNG_RESOLUTION_METER);
        // Other filter values leave libpng's own choice.
        switch (params.PNG_FILTER) {
        case ioPNG_FILTER_NONE: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE); break;
        case ioPNG_FILTER_SUB: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB); break;
        case ioPNG_FILTER_PAETH: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH); break;
        }
        png_set_bKGD(png, info, &background);
        png_set_compression_level(png, std::clamp(params.PNG_COMPRESSION, 0, 9));
        // Rows come as TRGB's blue-first order, or BGRA from the buffer; libpng swaps them to RGB.
        png_set_bgr(png);
        if (!texts.empty())
            png_set_text(png, info, texts.data(), int(texts.size()));
        png_write_info(png, info);
        // Set after png_write_info: rows carry one index per byte and libpng packs them to 1 or 2
        // bits.
        if (depth < 8 && colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_packing(png);
        passes = png_set_interlace_handling(png);
    });
    if (!ok)
        throw EInvalidGraphic(kWriteError);

    // Rows as libpng takes them: palette indexes, grey levels, BGR or BGRA.
    size_t bufferBytes = 0;
    // 24-bit and 1-bit grey rows are passed straight from the scanline, so they need no buffer.
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        bufferBytes = size_t(w) * 4;
    else if (colorType == PNG_COLOR_TYPE_PALETTE)
        bufferBytes = size_t(w);  // one index a byte; libpng packs them
    else if (colorType == PNG_COLOR_TYPE_GRAY && depth >= 8)
        bufferBytes = size_t(w) * size_t(depth / 8);
    std::vector<uint8_t> buffer(bufferBytes);
    std::vector<TRGB> rgbRow;
    const double factor = 100.0 / (double(h) * passes);
    int64_t done = 0;
    TIEAccessScope scope(src, iedRead);
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < h; ++y) {
            png_bytep row = buffer.data();
            // ie24RGB scanlines are already BGR, ie1g ones already packed bits.
            if (colorType == PNG_COLOR_TYPE_RGB || (colorType == PNG_COLOR_TYPE_GRAY && depth == 1)) {
                row = static_cast<png_bytep>(src->GetScanLine(y));
            } else if (keyedColour) {
                const uint8_t* a = mask->GetScanLine(y);
                for (int32_t x = 0; x < w; ++x)
                    buffer[size_t(x)] = a[x] == 255 ? 1 : 0;
            } else if (twoColours) {
                const auto* p = static_cast<const uint8_t*>(src->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    buffer[size_t(x)] = (p[x >> 3] >> (7 - (x & 7))) & 1;
            } else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
                const auto* p = static_cast<const uint8_t*>(src->GetScanLine(y));
                const uint8_t* a = mask->GetScanLine(y);
                uint8_t* d = buffer.data();
                for (int32_t x = 0; x < w; ++x, p += 3, d += 4) {
                    d[0] = p[0];
                    d[1] = p[1];
                    d[2] = p[2];
                    d[3] = a[x];
                }
            } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
                const auto* p = static_cast<const uint8_t*>(src->GetScanLine(y));
                if (srcFormat == ie8p) {
                    std::memcpy(buffer.data(), p, size_t(w));
                } else {
                    const auto* rgb = reinterpret_cast<const TRGB*>(p);
                    const uint8_t* a = maskInUse ? mask->GetScanLine(y) : nullptr;
                    // Last index the quantizer may give: plte minus the background entry minus
                    // one, e.g. 256 entries give 254, written as 1 to 255.
                    const int32_t top = int32_t(plte.size()) - (maskInUse ? 2 : 1);
                    for (int32_t x = 0; x < w; ++x) {
                        // Any alpha below 255 becomes the transparent entry; partial transparency
                        // is not kept in palette output.
                        if (a && a[x] < 255) {
                            buffer[size_t(x)] = 0;
                            continue;
                        }
                        const int32_t i = std::clamp(quantizer->GetRGBIndex(rgb[x]), 0, top);
                        // Shifted by one past the background entry.
                        buffer[size_t(x)] = static_cast<uint8_t>(a ? i + 1 : i);
                    }
                }
            } else if (greyOut) {
                if (rgbRow.size() < size_t(w))
                    rgbRow.resize(size_t(w));
                const auto* p = static_cast<const uint8_t*>(src->GetScanLine(y));
                // High byte first, as PNG stores 16-bit samples; 8-bit levels times 257. A 24-bit
                // source reaches here only when the quantizer found it grey, so red stands for the
                // level.
                if (depth == 16) {
                    for (int32_t x = 0; x < w; ++x) {
                        uint16_t v;
                        if (srcFormat == ie16g)
                            std::memcpy(&v, p + 2 * x, 2);
                        else if (srcFormat == ie8g)
                            v = uint16_t(p[x] * 257);
                        else
                            v = uint16_t(reinterpret_cast<const TRGB*>(p)[x].r * 257);
                        buffer[size_t(2 * x)] = uint8_t(v >> 8);
                        buffer[size_t(2 * x + 1)] = uint8_t(v);
                    }
                } else if (srcFormat == ie8g) {
                    std::memcpy(buffer.data(), p, size_t(w));
                } else if (srcFormat == ie16g) {
                    for (int32_t x = 0; x < w; ++x) {
                        uint16_t v;
                        std::memcpy(&v, p + 2 * x, 2);
                        // 16 to 8 bits keeps the high byte.
                        buffer[size_t(x)] = uint8_t(v >> 8);
                    }
                } else {
                    const auto* rgb = reinterpret_cast<const TRGB*>(p);
                    for (int32_t x = 0; x < w; ++x)
                        buffer[size_t(x)] = rgb[x].r;
                }
            }
            // Every pass gets every row; libpng takes the pixels that pass needs.
            if (!Guarded(png, [&] { png_write_rows(png, &row, 1); }))
                throw EInvalidGraphic(kWriteError);
            ++done;
            Report(progress, static_cast<int>(Trunc(double(done) * factor)));
            // An abort stops both loops and png_write_end is skipped, leaving the file unfinished.
            if (Aborted(progress))
                break;
        }
        if (Aborted(progress))
            break;
    }
    src->FreeAllMaps();
    if (!Aborted(progress) && !Guarded(png, [&] { png_write_end(png, info); }))
        throw EInvalidGraphic(kWriteError);
    // The parameters report what was written: palette and grey count as one sample.
    params.SAMPLESPERPIXEL = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    params.BITSPERSAMPLE = depth;
}

} // namespace

void ReadPNGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress, bool Preview)
{
    ReadImpl(Stream, Bitmap, IOParams, Progress, Preview);
}

void WritePNGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                    TIEMask* AlphaMask)
{
    // A null bitmap writes nothing and sets no abort.
    if (!Bitmap)
        return;
    WriteImpl(Stream, Bitmap, IOParams, Progress, AlphaMask);
}

bool IsPNGStream(TStream& Stream)
{
    // Up to 8 bytes are read and the position is moved back by what was read; only the first four
    // signature bytes are compared.
    uint8_t b[8] = {};
    const int64_t got = Stream.Read(b, 8);
    if (got > 0)
        Stream.Seek(-got, soCurrent);
    return got >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

void PNGReadImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress,
                        bool Preview)
{
    // A previous alpha channel goes before reading, so a picture without alpha does not keep it;
    // previews leave the bitmap alone.
    if (Bitmap && !Preview)
        Bitmap->RemoveAlphaChannel();
    ReadPNGStream(Stream, Bitmap, IOParams, Progress, Preview);
}

void PNGWriteImageStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TProgressRec& Progress)
{
    // The bitmap's alpha as a mask, or null for an opaque write; owned here until the write ends.
    const std::unique_ptr<TIEMask> mask = AlphaMaskOf(Bitmap);
    WritePNGStream(Stream, Bitmap, IOParams, Progress, mask.get());
}
