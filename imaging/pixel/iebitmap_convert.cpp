// TIEBitmap: pixel-format conversion in place and between bitmaps, and
// copies to and from device-independent bitmaps; the rectangle and framework
// bitmap copies are in imaging/core/iebitmap_copy.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iebitmap_bits.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/iebitmap_convert_rows.h"
#include "imaging/pixel/iedib.h"
#include "imaging/pixel/iequantizer.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Numbers.h"
#include "platform/gui/Graphics.h"

namespace {

// The ordered-dither matrix, looked up as M[x mod 8][y mod 8].
const int32_t (&M)[8][8] = BWORDERPATTERN;

using iebits::Clamp01;
using iebits::ClipCopy;
using iebits::CopyBitRun;
using iebits::GetBit;

// The three grey weightings of the conversions.
struct TGrey8 {
    // Weights read once, at construction, from the global grey coefficients; the weighted sum is
    // divided by 100 with truncation.
    int32_t wr, wg, wb;
    TGrey8() : wr(gRedToGrayCoef), wg(gGreenToGrayCoef), wb(gBlueToGrayCoef) {}
    int32_t operator()(int32_t r, int32_t g, int32_t b) const { return (r * wr + g * wg + b * wb) / 100; }
};
// The three weights add up to 257000, so white maps to the top of 16 bits: 255 * 257000 / 1000 =
// 65535, and black maps to 0.
inline int32_t Grey16(int32_t r, int32_t g, int32_t b)
{
    return (r * 54484 + g * 183241 + b * 19275) / 1000;
}
inline float GreyF(int32_t r, int32_t g, int32_t b)
{
    // The weights add up to 1, so 8-bit inputs give 0.0 for black and 1.0 for white.
    return static_cast<float>((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255);
}
inline int32_t Grey16Of48(const TRGB48& p)
{
    // The weights add up to 1000, so a white pixel of 65535 in every channel stays 65535.
    return (p.r * 212 + p.g * 713 + p.b * 75) / 1000;
}

inline void SetBit(uint8_t* row, int32_t x)
{
    // Bit 7 holds the leftmost pixel of each byte: x = 10 sets 0x20 in byte 1. Bits already set
    // are kept, so the row must start cleared.
    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}
// Ordered dither of one row of levels 0..64 into a 1-bit row (64 is white
// everywhere: the top level of each format, so that white stays white).
// Starts at pixel `from`, a multiple of 8.
void DitherLevels(const uint8_t* levels, uint8_t* dst, int32_t w, int32_t y, int32_t from = 0)
{
    // The matrix column for this row: for x a multiple of 8, column[i] is the entry of pixel x +
    // i.
    uint8_t column[8];
    for (int i = 0; i < 8; ++i)
        column[i] = static_cast<uint8_t>(M[i][y & 7]);
    int32_t x = from;
    for (; x + 8 <= w; x += 8) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            byte = static_cast<uint8_t>(byte | ((column[i] < levels[x + i]) << (7 - i)));
        dst[x >> 3] = byte;
    }
    if (x < w) {
        uint8_t byte = 0;
        for (int i = 0; x + i < w; ++i)
            byte = static_cast<uint8_t>(byte | ((column[i] < levels[x + i]) << (7 - i)));
        dst[x >> 3] = byte;
    }
}

// Maps 0..255 to a dither level: 200 gives 50 and 254 gives 63. Only 255 gives 64, which beats
// every matrix entry below 64.
inline uint8_t Level8(int32_t grey)
{
    return static_cast<uint8_t>(grey >= 255 ? 64 : grey >> 2);
}

// Whether a conversion goes through 24-bit (the source converted in place).
bool ThroughRGB(TIEPixelFormat s, TIEPixelFormat t)
{
    // ConvertRows converts CMYK and CIELab only to or from 24-bit, and builds a quantized palette
    // only from a 24-bit source. Any other pair that involves those formats, and 48-bit to 8p, is
    // therefore converted to 24-bit first.
    if (s == t)
        return false;
    if (s == ieCMYK || s == ieCIELab)
        return t != ie24RGB;
    if (t == ieCMYK || t == ieCIELab)
        return s != ie24RGB;
    return s == ie48RGB && t == ie8p;
}

void SetGreyPalette(TIEBitmap* b)
{
    for (int32_t i = 0; i < 256; ++i)
        b->SetPalette(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
}

}  // namespace

// --- format changes -------------------------------------------------------------

void TIEBitmap::SetPixelFormat(TIEPixelFormat format)
{
    // Does nothing when the format is unchanged, so the pixels are kept.
    if (format != GetPixelFormat())
        ConvertToPixelFormat(format);
}

void TIEBitmap::ConvertToPixelFormat(TIEPixelFormat format)
{
    // For storage other than the framework bitmap, the current pixels go into a temporary, fresh
    // storage is allocated in the new format, and the old pixels are converted back in. Width and
    // height stay the same.
    if (FLocation != ieTBitmap) {
        // Already there: a reallocation would only lose the pixels.
        if (format == FPixelFormat)
            return;
        // After the switch, parked holds the current image; the size fields are copied back from
        // it.
        TIEBitmap parked;
        SwitchTo(&parked);
        FWidth = parked.FWidth;
        FHeight = parked.FHeight;
        FPixelFormat = format;
        try {
            // If allocation throws, switching back restores the old pixels before the exception is
            // rethrown.
            AllocateImage();
        } catch (...) {
            // Leave the image as it was.
            parked.SwitchTo(this);
            throw;
        }
        // A parked image with no format has no pixels to bring over.
        if (parked.FPixelFormat != ienull)
            CopyAndConvertFormat(&parked);
        return;
    }

    // On a framework bitmap with pixels, only three changes rewrite them: 1-bit to 24-bit, and
    // 24-bit to 1-bit or 8-bit grey. For an empty bitmap, only the framework bitmap's depth is
    // set, and only for 1-bit and 24-bit. The recorded format is updated in every case.
    if (FBitmap && FBitmap->Width() > 0 && FBitmap->Height() > 0) {
        const TPixelFormat pf = FBitmap->PixelFormat();
        if (pf == pf1bit && format == ie24RGB) {
            TBitmap clone;
            // The 1-to-24 conversion reads a copy while it rewrites FBitmap.
            clone.Assign(FBitmap);
            TProgressRec progress;
            _Conv1to24(&clone, FBitmap, progress);
        } else if (pf == pf24bit && format == ie1g) {
            TIEBitmap wrap;
            wrap.EncapsulateTBitmap(FBitmap, false);
            TProgressRec progress;
            if (DitherMethod == ieOrdered)
                _ConvertToBWOrdered(&wrap, progress);
            else
                _ConvertToBWThreshold(&wrap, -1, progress);
        } else if (pf == pf24bit && format == ie8g) {
            TIEBitmap temp;
            // The grey conversion runs in a memory bitmap because CopyAndConvertFormat returns at
            // once when the target sits on a framework bitmap.
            temp.SetLocation(ieMemory);
            temp.AssignImage(this);
            temp.SetPixelFormat(ie8g);
            AssignImage(&temp);
        }
    } else if (FBitmap) {
        if (format == ie1g)
            FBitmap->SetPixelFormat(pf1bit);
        else if (format == ie24RGB)
            FBitmap->SetPixelFormat(pf24bit);
    }
    // These steps run after every branch: the new format is recorded, then the layout and scanline
    // pointers are rebuilt from the framework bitmap.
    FPixelFormat = format;
    RecomputeLayout();
    BuildBitmapScanlines();
    UpdateFromTBitmap();
}

namespace {

// Row-by-row conversion for the pairs that do not go through 24 bits.
void ConvertRows(TIEBitmap* target, TIEBitmap* source, TIEPixelFormat sf)
{
    const TIEPixelFormat tf = target->GetPixelFormat();
    const int32_t w = target->GetWidth(), h = target->GetHeight();
    const TGrey8 grey8;

    // Palettes first: they depend on the whole image, not on a row.
    std::unique_ptr<TIEQuantizer> quantizer;
    TRGB srcPalette[256];
    // A 1-bit source keeps its indices 0 and 1, a 24-bit source gets a palette quantized from the
    // whole image, and any other source gets a grey ramp so that index equals grey.
    if (tf == ie8p) {
        if (sf == ie1g) {
            target->SetPalette(0, TRGB{0, 0, 0});
            target->SetPalette(1, TRGB{255, 255, 255});
        } else if (sf == ie24RGB) {
            TRGB palette[256] = {};
            // A PaletteColors value of 0 or below still asks for one colour, and one above 256
            // asks for 256.
            const int32_t colours = std::clamp(target->PaletteColors, 1, 256);
            quantizer = std::make_unique<TIEQuantizer>(source, palette, colours, -1, 0);
            for (int32_t i = 0; i < 256; ++i)
                target->SetPalette(i, palette[i]);
        } else {
            SetGreyPalette(target);
        }
    }
    // Copied once, so the row loops read a local array.
    if (sf == ie8p)
        for (int32_t i = 0; i < 256; ++i)
            srcPalette[i] = source->GetPalette(i);

    // Local objects are destroyed in reverse order, so TUnmap, declared after these scopes, frees
    // the maps before the access modes are restored.
    TIEAccessScope readOnly(source, iedRead), writeOnly(target, iedWrite);
    // The last file-backed rows go back before the access is restored.
    struct TUnmap {
        TIEBitmap* s;
        TIEBitmap* t;
        ~TUnmap()
        {
            s->FreeAllMaps();
            t->FreeAllMaps();
        }
    } unmap{source, target};

    // Needed only for the ordered dither into 1-bit; other targets allocate nothing.
    std::vector<uint8_t> levels(tf == ie1g ? static_cast<size_t>(w) : 0);
    // Rows are independent: walk them in the source's memory order (bottom-up
    // in memory), which the processor's prefetching follows far better.
    const bool upward = source->GetLocation() == ieMemory;
    for (int32_t i = 0; i < h; ++i) {
        // With h = 4 and memory storage, i = 0..3 visits rows 3, 2, 1, 0.
        const int32_t y = upward ? h - 1 - i : i;
        const void* sr = source->GetScanLine(y);
        void* tr = target->GetScanLine(y);
        // Every pointer views the same source or target row; only the pair matching sf and tf is
        // used.
        const auto* s8 = static_cast<const uint8_t*>(sr);
        const auto* s16 = static_cast<const uint16_t*>(sr);
        const auto* s24 = static_cast<const TRGB*>(sr);
        const auto* s32 = static_cast<const float*>(sr);
        const auto* s48 = static_cast<const TRGB48*>(sr);
        auto* t8 = static_cast<uint8_t*>(tr);
        auto* t16 = static_cast<uint16_t*>(tr);
        auto* t24 = static_cast<TRGB*>(tr);
        auto* t32 = static_cast<float*>(tr);
        auto* t48 = static_cast<TRGB48*>(tr);

        if (tf == ie1g) {
            // Ordered dither: a level 0..64 per pixel, then the matrix.
            uint8_t* lv = levels.data();
            switch (sf) {
            case ie8p:
                for (int32_t x = 0; x < w; ++x) {
                    const TRGB& p = srcPalette[s8[x]];
                    lv[x] = Level8(grey8(p.r, p.g, p.b));
                }
                break;
            case ie8g:
                for (int32_t x = 0; x < w; ++x)
                    lv[x] = Level8(s8[x]);
                break;
            case ie16g:
                for (int32_t x = 0; x < w; ++x)
                    lv[x] = static_cast<uint8_t>(s16[x] == 65535 ? 64 : s16[x] >> 10);
                break;
            case ie24RGB: {
                uint8_t column[8];
                for (int i = 0; i < 8; ++i)
                    column[i] = static_cast<uint8_t>(M[i][y & 7]);
                // The vector kernel returns how many pixels it wrote, a multiple of 8 (0 without
                // support), so DitherLevels can continue from there on whole bytes.
                const int32_t done = IEDitherRow24(s8, t8, w, column, grey8.wr, grey8.wg, grey8.wb);
                for (int32_t x = done; x < w; ++x)
                    lv[x] = Level8(grey8(s24[x].r, s24[x].g, s24[x].b));
                DitherLevels(lv, t8, w, y, done);
                // Skips the shared dither below, which would rewrite the pixels the kernel already
                // did.
                continue;
            }
            case ie32f:
                for (int32_t x = 0; x < w; ++x)
                    lv[x] = Level8(static_cast<int32_t>(Clamp01(s32[x]) * 255));
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x)
                    lv[x] = Level8(grey8(s48[x].r >> 8, s48[x].g >> 8, s48[x].b >> 8));
                break;
            default:
                // Any other source gives an all-zero row, which dithers to black.
                std::memset(lv, 0, levels.size());
                break;
            }
            DitherLevels(lv, t8, w, y);
            continue;
        }

        switch (sf) {
        case ie1g:
            switch (tf) {
            case ie8p:
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = GetBit(s8, x) ? 1 : 0;
                break;
            case ie8g:
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = GetBit(s8, x) ? 255 : 0;
                break;
            case ie16g:
                for (int32_t x = 0; x < w; ++x)
                    t16[x] = GetBit(s8, x) ? 65535 : 0;
                break;
            case ie24RGB:
                _ConvRow1To24(s8, t8, w);
                break;
            case ie32f:
                for (int32_t x = 0; x < w; ++x)
                    t32[x] = GetBit(s8, x) ? 1.0f : 0.0f;
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x) {
                    const uint16_t v = GetBit(s8, x) ? 65535 : 0;
                    t48[x] = TRGB48{v, v, v};
                }
                break;
            default:
                break;
            }
            break;
        case ie8p:
            switch (tf) {
            case ie8g: {
                uint8_t lut[256];
                // One grey per palette entry, so each pixel is a single lookup.
                for (int i = 0; i < 256; ++i)
                    lut[i] = static_cast<uint8_t>(grey8(srcPalette[i].r, srcPalette[i].g, srcPalette[i].b));
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = lut[s8[x]];
                break;
            }
            case ie16g:
                for (int32_t x = 0; x < w; ++x) {
                    const TRGB& p = srcPalette[s8[x]];
                    t16[x] = static_cast<uint16_t>(Grey16(p.r, p.g, p.b));
                }
                break;
            case ie24RGB: {
                // Four bytes a pixel written, three kept: one store instead of three.
                uint32_t lut[256];
                for (int i = 0; i < 256; ++i)
                    lut[i] = uint32_t(srcPalette[i].b) | uint32_t(srcPalette[i].g) << 8 |
                             uint32_t(srcPalette[i].r) << 16;
                // The vector kernels return the pixels they converted; the scalar loops resume
                // from there.
                int32_t x = IEPaletteRow8(s8, t8, w, lut);
                for (; x + 1 < w; ++x)
                    std::memcpy(t8 + size_t(x) * 3, &lut[s8[x]], 4);
                for (; x < w; ++x)
                    t24[x] = srcPalette[s8[x]];
                break;
            }
            case ie32f:
                for (int32_t x = 0; x < w; ++x) {
                    const TRGB& p = srcPalette[s8[x]];
                    t32[x] = GreyF(p.r, p.g, p.b);
                }
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x) {
                    const TRGB& p = srcPalette[s8[x]];
                    // Multiplying by 257 spreads 0..255 over 0..65535: 255 gives 65535 and 128
                    // gives 32896.
                    t48[x] = TRGB48{uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257)};
                }
                break;
            default:
                break;
            }
            break;
        case ie8g:
            switch (tf) {
            case ie8p:
                // The target's grey palette makes each index equal to its grey, so the bytes copy
                // unchanged.
                std::memcpy(t8, s8, size_t(w));
                break;
            case ie16g:
                for (int32_t x = 0; x < w; ++x)
                    t16[x] = static_cast<uint16_t>(s8[x] * 257);
                break;
            case ie24RGB:
                for (int32_t x = 0; x < w; ++x)
                    t24[x] = TRGB{s8[x], s8[x], s8[x]};
                break;
            case ie32f:
                for (int32_t x = 0; x < w; ++x)
                    t32[x] = static_cast<float>(s8[x] / 255.0);
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x) {
                    const uint16_t v = static_cast<uint16_t>(s8[x] * 257);
                    t48[x] = TRGB48{v, v, v};
                }
                break;
            default:
                break;
            }
            break;
        case ie16g:
            switch (tf) {
            case ie8p:
            case ie8g:
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = static_cast<uint8_t>(s16[x] >> 8);
                break;
            case ie24RGB:
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t v = static_cast<uint8_t>(s16[x] >> 8);
                    t24[x] = TRGB{v, v, v};
                }
                break;
            case ie32f:
                for (int32_t x = 0; x < w; ++x)
                    t32[x] = static_cast<float>(s16[x] / 65535.0);
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x)
                    t48[x] = TRGB48{s16[x], s16[x], s16[x]};
                break;
            default:
                break;
            }
            break;
        case ie24RGB:
            switch (tf) {
            case ie8p:
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = static_cast<uint8_t>(std::max(0, quantizer->GetRGBIndex(s24[x])));
                break;
            case ie8g: {
                // Per-weight tables turn the weighted sum into three loads.
                int32_t lr[256], lg[256], lb[256];
                for (int i = 0; i < 256; ++i) {
                    lr[i] = i * grey8.wr;
                    lg[i] = i * grey8.wg;
                    lb[i] = i * grey8.wb;
                }
                for (int32_t x = IEGreyRow24(s8, t8, w, grey8.wr, grey8.wg, grey8.wb); x < w; ++x)
                    t8[x] = static_cast<uint8_t>((lr[s8[3 * x + 2]] + lg[s8[3 * x + 1]] + lb[s8[3 * x]]) / 100);
                break;
            }
            case ie16g:
                for (int32_t x = 0; x < w; ++x)
                    t16[x] = static_cast<uint16_t>(Grey16(s24[x].r, s24[x].g, s24[x].b));
                break;
            case ie32f:
                for (int32_t x = 0; x < w; ++x)
                    t32[x] = GreyF(s24[x].r, s24[x].g, s24[x].b);
                break;
            case ieCMYK:
                for (int32_t x = 0; x < w; ++x)
                    reinterpret_cast<TCMYK*>(tr)[x] = IERGB2CMYK(s24[x]);
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x)
                    t48[x] = TRGB48{uint16_t(s24[x].r * 257), uint16_t(s24[x].g * 257), uint16_t(s24[x].b * 257)};
                break;
            case ieCIELab:
                for (int32_t x = 0; x < w; ++x)
                    reinterpret_cast<TCIELab*>(tr)[x] = IERGB2CIELAB(s24[x]);
                break;
            default:
                break;
            }
            break;
        case ie32f:
            switch (tf) {
            case ie8p:
            case ie8g:
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = static_cast<uint8_t>(Clamp01(s32[x]) * 255);
                break;
            case ie16g:
                for (int32_t x = 0; x < w; ++x)
                    t16[x] = static_cast<uint16_t>(Clamp01(s32[x]) * 65535);
                break;
            case ie24RGB:
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t v = static_cast<uint8_t>(Clamp01(s32[x]) * 255);
                    t24[x] = TRGB{v, v, v};
                }
                break;
            case ie48RGB:
                for (int32_t x = 0; x < w; ++x) {
                    const uint16_t v = static_cast<uint16_t>(Clamp01(s32[x]) * 65535);
                    t48[x] = TRGB48{v, v, v};
                }
                break;
            default:
                break;
            }
            break;
        case ieCMYK:
            if (tf == ie24RGB)
                for (int32_t x = 0; x < w; ++x)
                    t24[x] = IECMYK2RGB(reinterpret_cast<const TCMYK*>(sr)[x]);
            break;
        case ie48RGB:
            switch (tf) {
            case ie8g:
                for (int32_t x = 0; x < w; ++x)
                    t8[x] = static_cast<uint8_t>(grey8(s48[x].r >> 8, s48[x].g >> 8, s48[x].b >> 8));
                break;
            case ie16g:
                for (int32_t x = 0; x < w; ++x)
                    t16[x] = static_cast<uint16_t>(Grey16Of48(s48[x]));
                break;
            case ie24RGB:
                // High bytes of the red, green, blue words into blue, green, red.
                for (int32_t x = IEHighBytesRow48(s8, t8, w); x < w; ++x) {
                    // The words are little-endian, so the high bytes sit at odd offsets: blue at
                    // 5, green at 3, red at 1.
                    t8[3 * x] = s8[6 * x + 5];
                    t8[3 * x + 1] = s8[6 * x + 3];
                    t8[3 * x + 2] = s8[6 * x + 1];
                }
                break;
            case ie32f:
                for (int32_t x = 0; x < w; ++x)
                    t32[x] = static_cast<float>(
                        (s48[x].r * 0.2126 / 256 + s48[x].g * 0.7152 / 256 + s48[x].b * 0.0722 / 256) / 255);
                break;
            default:
                break;
            }
            break;
        case ieCIELab:
            if (tf == ie24RGB)
                for (int32_t x = 0; x < w; ++x)
                    t24[x] = IECIELAB2RGB(reinterpret_cast<const TCIELab*>(sr)[x]);
            break;
        default:
            break;
        }
    }
}

}  // namespace

// Does nothing unless the source is another bitmap of the same width and height and this bitmap is
// not on a framework bitmap. The source can be changed in place: it is converted to 24-bit when
// the pair needs it, and it loses its alpha channel to this bitmap.
void TIEBitmap::CopyAndConvertFormat(TIEBitmap* source)
{
    if (!source || source == this || FLocation == ieTBitmap)
        return;
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    if (w != FWidth || h != FHeight)
        return;
    const TIEPixelFormat sf = source->GetPixelFormat(), tf = FPixelFormat;

    if (sf != ienull && sf != tf) {
        // Once the source is 24-bit, the recursive call never takes this branch again, so it
        // recurses only one level.
        if (ThroughRGB(sf, tf) || (tf == ie1g && (sf == ieCMYK || sf == ieCIELab))) {
            source->ConvertToPixelFormat(ie24RGB);
            CopyAndConvertFormat(source);
            return;
        }
        if (tf == ie1g && DitherMethod == ieThreshold) {
            // The threshold routine is given a 24-bit source in place of a 48-bit one; other
            // sources are passed as they are.
            if (sf == ie48RGB)
                source->ConvertToPixelFormat(ie24RGB);
            TProgressRec progress;
            _ConvertToBWThresholdEx(source, this, -1, progress);
        } else {
            ConvertRows(this, source, sf);
        }
    }

    // Moved, not copied, even when no pixels were converted.
    FAlphaChannel = std::move(source->FAlphaChannel);
    UpdateTBitmapPalette();
}

// --- device-independent bitmaps ---------------------------------------------------

namespace {

// Only 1-bit and 24-bit sections take part; the bitmap must have the same depth.
bool SameDepth(TIEBitmap* b, TIEDibbitmap* dib)
{
    const int32_t bits = dib->GetBitCount();
    const TIEPixelFormat f = b->GetPixelFormat();
    return (bits == 1 && f == ie1g) || (bits == 24 && f == ie24RGB);
}

}  // namespace

// Does nothing for a null section or for an unsupported depth. A framework bitmap takes only 1-bit
// and 24-bit sections, creating an owned bitmap if it has none; other storage also takes 8-bit
// sections as 8-bit grey.
void TIEBitmap::CopyFromTDibBitmap(TIEDibbitmap* dib)
{
    if (!dib)
        return;
    const int32_t w = dib->GetWidth(), h = dib->GetHeight(), bits = dib->GetBitCount();
    if (FLocation == ieTBitmap) {
        if (bits != 1 && bits != 24)
            return;
        FreeAllMaps();
        if (!FBitmap) {
            FOwnedBitmap = std::make_unique<TBitmap>();
            FBitmap = FOwnedBitmap.get();
            FBitmapIsCallers = false;
        }
        FBitmap->SetPixelFormat(bits == 1 ? pf1bit : pf24bit);
        FBitmap->SetSize(w, h);
        FWidth = w;
        FHeight = h;
        FPixelFormat = bits == 1 ? ie1g : ie24RGB;
        RecomputeLayout();
        BuildBitmapScanlines();
    } else {
        switch (bits) {
        case 1:
            Allocate(w, h, ie1g);
            break;
        case 8:
            Allocate(w, h, ie8g);
            break;
        case 24:
            Allocate(w, h, ie24RGB);
            break;
        default:
            return;
        }
    }
    // The shorter of the two padded row lengths, so no row is read or written past its end.
    const size_t n = static_cast<size_t>(std::min(GetRowLen(), dib->GetRowLen()));
    TIEAccessScope keep(this, iedWrite);
    for (int32_t y = 0; y < h; ++y) {
        const void* s = dib->GetScanLine(y);
        void* d = GetScanLine(y);
        if (s && d)
            std::memcpy(d, s, n);
    }
    // Frees the file-backed rows mapped during the copy.
    FreeAllMaps();
}

void TIEBitmap::MergeFromTDibBitmap(TIEDibbitmap* dib, int32_t x, int32_t y)
{
    // Works only when this bitmap and the section are both 1-bit or both 24-bit.
    if (!dib || !SameDepth(this, dib))
        return;
    int32_t sx = 0, sy = 0, w = dib->GetWidth(), h = dib->GetHeight();
    // Clipped on every side: a negative position would write before the rows.
    if (!ClipCopy(sx, sy, x, y, w, h, dib->GetWidth(), dib->GetHeight(), GetWidth(), GetHeight()))
        return;
    for (int32_t r = 0; r < h; ++r) {
        const auto* s = static_cast<const uint8_t*>(dib->GetScanLine(sy + r));
        auto* d = static_cast<uint8_t*>(GetScanLine(y + r));
        if (!s || !d)
            continue;
        // In 1-bit rows the run may start inside a byte, so bits are copied; 24-bit rows copy 3
        // bytes a pixel.
        if (FPixelFormat == ie1g)
            CopyBitRun(d, x, s, sx, w);
        else
            std::memcpy(d + size_t(x) * 3, s + size_t(sx) * 3, size_t(w) * 3);
    }
}

// Here x and y place the rectangle on this bitmap; it lands at the section's origin, dx = dy = 0
// before clipping.
void TIEBitmap::CopyToTDibBitmap(TIEDibbitmap* dib, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!dib || !SameDepth(this, dib))
        return;
    int32_t dx = 0, dy = 0;
    // Clipped to the section and, should the rectangle leave it, to this bitmap.
    if (!ClipCopy(x, y, dx, dy, width, height, GetWidth(), GetHeight(), dib->GetWidth(), dib->GetHeight()))
        return;
    TIEAccessScope keep(this, iedRead);
    for (int32_t r = 0; r < height; ++r) {
        const auto* s = static_cast<const uint8_t*>(GetScanLine(y + r));
        auto* d = static_cast<uint8_t*>(dib->GetScanLine(dy + r));
        if (!s || !d)
            continue;
        // In 1-bit rows the run may start inside a byte, so bits are copied; 24-bit rows copy 3
        // bytes a pixel.
        if (FPixelFormat == ie1g)
            CopyBitRun(d, dx, s, x, width);
        else
            std::memcpy(d + size_t(dx) * 3, s + size_t(x) * 3, size_t(width) * 3);
    }
    // Frees the rows mapped for reading once the copy is done.
    FreeAllMaps();
}
