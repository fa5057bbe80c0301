// Tone and contrast: the workers and the TVivezUzProc operations that run
// them in the processing frame, with the hue variations of the colour models.
#include "imaging/proc/vivezuzproc_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/pixel/vivezuzio_colors.h"
#include "imaging/pixel/vivezuzproc_colormodels.h"
#include "imaging/pixel/vivezuzproc_convert.h"
#include "imaging/proc/vivezuzproc.h"
#include "platform/base/Numbers.h"

namespace {

// Saturates rather than wraps: 300 gives 255 and -4 gives 0, where a plain cast would give 44 and
// 252. It takes 64 bits so that callers can pass unclamped products and sums.
inline uint8_t Clamp8(int64_t v)
{
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// A rectangle with X2 and Y2 exclusive; it is empty when it holds no column or no row.
struct TArea {
    int32_t X1, Y1, X2, Y2;
    bool Empty() const { return X1 >= X2 || Y1 >= Y2; }
};

// Only narrows the rectangle to the bitmap and never reorders its corners, so an inverted
// rectangle stays empty. For example, (-5, -5, 3000, 20) on a 100 x 50 bitmap gives (0, 0, 100,
// 20).
TArea Clip(TIEBitmap* b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {std::max(x1, 0), std::max(y1, 0), std::min(x2, b->GetWidth()), std::min(y2, b->GetHeight())};
}

// Area workers: after the k-th row, Trunc(k * 100 / (rows - 0.5)).
void AreaProgress(const TIEProgressEvent& onProgress, TObject* sender, int32_t k, int32_t rows)
{
    // k counts the rows already done, from 1. With 4 rows the reports are 28, 57, 85 and 114, so
    // the last one passes 100.
    if (onProgress)
        onProgress(sender, static_cast<int>(Trunc(k * 100 / (rows - 0.5))));
}

// Whole workers: after row r (from 0), Trunc(r / height * 100).
void WholeProgress(const TIEProgressEvent& onProgress, TObject* sender, int32_t r, int32_t height)
{
    // r counts from 0, so with a height of 4 the reports are 0, 25, 50 and 75.
    if (onProgress)
        onProgress(sender, static_cast<int>(Trunc(double(r) / height * 100)));
}

bool Is24(TIEBitmap* b)
{
    // The gate for the 24-bit workers: a non-null ie24RGB bitmap with at least one pixel.
    return b && b->GetPixelFormat() == ie24RGB && b->GetWidth() > 0 && b->GetHeight() > 0;
}

// Every pixel of a 24-bit bitmap through three tables (whole worker).
void ApplyTables(TIEBitmap* b, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                 const TIEProgressEvent& onProgress, TObject* sender)
{
    // No format check is done here, so callers must have passed Is24. TRGB is built blue first,
    // which is its field order.
    const int32_t h = b->GetHeight(), w = b->GetWidth();
    for (int32_t y = 0; y < h; ++y) {
        TRGB* px = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            px[x] = TRGB{blue[px[x].b], green[px[x].g], red[px[x].r]};
        WholeProgress(onProgress, sender, y, h);
    }
}

// Does its own format check and clipping, so callers may pass any rectangle.
void ApplyTablesArea(TIEBitmap* b, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!Is24(b))
        return;
    const TArea a = Clip(b, x1, y1, x2, y2);
    if (a.Empty())
        return;
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        TRGB* px = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = a.X1; x < a.X2; ++x)
            px[x] = TRGB{blue[px[x].b], green[px[x].g], red[px[x].r]};
        AreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
}

}  // namespace

// ------------------------------------------------------------------ workers

void _ContrastRGB(TIEBitmap* bitmap, int32_t amount, int32_t meanRed, int32_t meanGreen, int32_t meanBlue, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    // The product is taken in 64 bits: large amounts overflow 32.
    const int64_t k = amount >= 0 ? Trunc((amount / 10.0 + 1) * 65536) : Trunc((1 - std::sqrt(-double(amount)) / 10) * 65536);
    // One table per channel, pivoting each level on that channel's mean. k is a 16.16 fixed-point
    // factor: amount 10 gives 2.0 (131072), and amount -25 gives 1 - 5/10 = 0.5. With mean 128 and
    // k = 2, level 200 maps to 72 * 2 + 128 = 272, which is clamped to 255, and level 100 maps to
    // 72.
    uint8_t t[3][256];
    const int32_t means[3] = {meanRed, meanGreen, meanBlue};
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i)
            t[c][i] = Clamp8((i - means[c]) * k / 65536 + means[c]);
    ApplyTablesArea(bitmap, t[0], t[1], t[2], x1, y1, x2, y2, onProgress, sender);
}

void IEContrast2(TIEBitmap* bitmap, float amount, const TIEProgressEvent& onProgress, TObject* sender)
{
    // The test !(amount >= 0) turns away both negative amounts and NaN.
    if (!Is24(bitmap) || !(amount >= 0))
        return;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // Each pixel is counted at the level of its largest channel.
    std::vector<double> hist(256, 0);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* px = static_cast<const TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x)
            hist[std::max({px[x].r, px[x].g, px[x].b})] += 1;
    }
    // Counts as fractions of the pixels, so the powers stay finite.
    const double pixels = double(w) * h;
    double cumulative[256], total = 0;
    for (int32_t i = 0; i < 256; ++i) {
        total += IEPower(hist[i] / pixels, amount);
        cumulative[i] = total;
    }
    // A zero or infinite total would make the scale meaningless, so the bitmap is left unchanged.
    if (!(total > 0) || !std::isfinite(total))
        return;
    for (int32_t y = 0; y < h; ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            uint16_t hue, sat, bright;
            IERGBtoHSB(px[x].r, px[x].g, px[x].b, hue, sat, bright);
            // Brightness becomes its cumulative weight scaled to 255. With amount 1, if half the
            // pixels are at 0 and half at 255, level 0 maps to Trunc(255 * 0.5) = 127.
            bright = Clamp8(Trunc(255 / total * cumulative[bright]));
            IEHSBtoRGB(hue, sat, bright, px[x].r, px[x].g, px[x].b);
        }
        WholeProgress(onProgress, sender, y, h);
    }
}

void IEContrast3(TIEBitmap* bitmap, int32_t change, int32_t midpoint, bool red, bool green, bool blue,
                 const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!Is24(bitmap) || change == 0)
        return;
    // After clamping, the denominator for negative changes stays between 1.04 (change -1) and 11.2
    // (change -255), so it is never zero. For example, change 50 gives k = 2, and change -50 gives
    // k = 1/3.
    change = std::clamp(change, -255, 255);
    midpoint = std::clamp(midpoint, -100, 100);
    const double k = change > 0 ? change / 50.0 + 1 : 1 / (5 - (change + 100) / 25.0);
    // The pivot level runs from 0 to 200; midpoint 0 pivots on 100.
    const int32_t p = midpoint + 100;
    uint8_t t[256], id[256];
    for (int32_t i = 0; i < 256; ++i) {
        // With k = 2 and p = 100, level 150 maps to 200 and level 60 maps to 20.
        t[i] = Clamp8(Trunc((i - p) * k + p));
        id[i] = uint8_t(i);
    }
    // Channels that are not chosen go through the identity table.
    ApplyTables(bitmap, red ? t : id, green ? t : id, blue ? t : id, onProgress, sender);
}

void IEAdjustBrightnessContrastSaturation(TIEBitmap* bitmap, int32_t brightness, int32_t contrast, int32_t saturation,
                                          const TIEProgressEvent& onProgress, TObject* sender)
{
    // brightness and saturation arrive scaled so that 256 means no change (see the method below).
    if (!Is24(bitmap))
        return;
    // Past 99 the factor turns negative, then huge.
    contrast = std::clamp(contrast, -100, 99);
    // Contrast 50 gives 1 / cos(pi/4), about 1.41. Contrast -100 gives a factor near 0, which
    // flattens every level toward the pivot 170.
    const double k =
        contrast > 0 ? 1 / std::cos(contrast * std::numbers::pi / 200) : std::cos(contrast * 0.015708);
    uint8_t c[256], l[256];
    for (int32_t i = 0; i < 256; ++i)
        c[i] = Clamp8(Round((i - 170) * k + 170));
    // l composes brightness with the contrast table c. With b = 256, (256j)/256 = j, so l equals
    // c. With b = 512, the index is 2j - 1, which doubles the levels before contrast.
    const int64_t b = brightness;
    for (int32_t j = 0; j < 256; ++j)
        l[j] = c[Clamp8((256 - b + b * j) / 256)];
    // A saturation factor below 0 is grey, as 0 is.
    const int64_t s = std::max(saturation, 0);
    // With s = 256, sat[v] = v + 1 and base = third - third - 1, so each channel comes back as
    // itself. With s = 0, every channel becomes the grey mean.
    int64_t sat[256];
    for (int32_t v = 0; v < 256; ++v)
        sat[v] = ((v + 1) * s) >> 8;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const int32_t third = (px[x].r + px[x].g + px[x].b) / 3;
            const int64_t base = third - sat[third];
            // Each channel moves away from the integer mean of the three by the factor s/256, then
            // passes through l. The fields are written blue first.
            px[x] = TRGB{l[Clamp8(base + sat[px[x].b])], l[Clamp8(base + sat[px[x].g])], l[Clamp8(base + sat[px[x].r])]};
        }
        WholeProgress(onProgress, sender, y, h);
    }
}

// The offsets are held in 64 bits so that i + offset cannot overflow. ApplyTablesArea does the
// format check and the clipping.
void _IntensityRGBall(TIEBitmap* bitmap, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, const TIEProgressEvent& onProgress, TObject* sender)
{
    uint8_t t[3][256];
    const int64_t offsets[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i)
            t[c][i] = Clamp8(i + offsets[c]);
    ApplyTablesArea(bitmap, t[0], t[1], t[2], x1, y1, x2, y2, onProgress, sender);
}

void IEIntensity(TIEBitmap* bitmap, int32_t low, int32_t high, int32_t amount, bool luminance, bool red, bool green,
                 bool blue, const TIEProgressEvent& onProgress, TObject* sender)
{
    if (!Is24(bitmap))
        return;
    // The tables have 256 entries: levels outside them index nothing.
    low = std::clamp(low, 0, 255);
    high = std::clamp(high, 0, 255);
    // A span of 1 would make mid equal low, and step would then divide by zero.
    if (low == 255 || high == 0 || low >= high || amount == 0 || high - low <= 1)
        return;
    const int32_t mid = static_cast<int32_t>(Trunc(low + (high - low) / 2.0));
    const double step = double(amount) / (mid - low);
    int64_t t[256];
    int32_t d[256] = {};
    for (int32_t i = 0; i < 256; ++i)
        t[i] = i;
    double a = 0;
    // a rises by step up to mid, then falls. For example, low 0, high 10 and amount 10 give mid 5
    // and step 2, so a runs 2, 4, ... 12 at mid, then 10, 8, ... down to 2 at 10.
    for (int32_t i = low; i <= high; ++i) {
        a += i <= mid ? step : -step;
        t[i] = Trunc(t[i] + a);
        d[i] = static_cast<int32_t>(Trunc(a));
    }
    uint8_t table[256], id[256];
    for (int32_t i = 0; i < 256; ++i) {
        table[i] = Clamp8(t[i]);
        id[i] = uint8_t(i);
    }
    // Without luminance, each chosen channel is remapped on its own level.
    if (!luminance) {
        ApplyTables(bitmap, red ? table : id, green ? table : id, blue ? table : id, onProgress, sender);
        return;
    }
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    for (int32_t y = 0; y < h; ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            // With luminance, the offset is picked by the integer mean of the three channels and
            // added equally to each chosen channel.
            const int32_t off = d[(px[x].r + px[x].g + px[x].b) / 3];
            if (red)
                px[x].r = Clamp8(px[x].r + off);
            if (green)
                px[x].g = Clamp8(px[x].g + off);
            if (blue)
                px[x].b = Clamp8(px[x].b + off);
        }
        WholeProgress(onProgress, sender, y, h);
    }
}

void _IEGammaCorrect(TIEBitmap* bitmap, double gamma, TIEChannels channels, const TIEProgressEvent& onProgress,
                     TObject* sender)
{
    // Gamma 0 or below would divide by zero: no change.
    if (!Is24(bitmap) || !(gamma > 0) || (channels & iecAll) == 0)
        return;
    uint8_t t[256], id[256];
    for (int32_t i = 0; i < 256; ++i) {
        // Gamma 2 maps 64 to Round(sqrt(64/255) * 255) = 128.
        t[i] = Clamp8(Round(IEPower(i / 255.0, 1 / gamma) * 255));
        id[i] = uint8_t(i);
    }
    ApplyTables(bitmap, channels & iecRed ? t : id, channels & iecGreen ? t : id, channels & iecBlue ? t : id,
                onProgress, sender);
}

// Bitwise not of a byte equals 255 minus it.
void _NegativeBuffer(uint8_t* buffer, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint8_t>(~buffer[i]);
}

void _Negative(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TIEProgressEvent& onProgress,
               TObject* sender)
{
    if (!bitmap)
        return;
    const TIEPixelFormat f = bitmap->GetPixelFormat();
    if (f == ie8p) {
        // The palette, whatever the area.
        for (int32_t i = 0; i < 256; ++i) {
            const TRGB c = bitmap->GetPalette(i);
            // Each entry becomes 255 minus each component.
            bitmap->SetPalette(i, TRGB{uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r)});
        }
        return;
    }
    // Clipping happens only after the palette case, which ignores the area.
    const TArea a = Clip(bitmap, x1, y1, x2, y2);
    if (f == ienull || a.Empty())
        return;
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap->GetScanLine(y));
        switch (f) {
        case ie1g:
            // One bit per pixel, with the most significant bit first; each bit in the area is
            // flipped.
            for (int32_t x = a.X1; x < a.X2; ++x)
                row[x >> 3] ^= uint8_t(0x80 >> (x & 7));
            break;
        case ie8g:
            _NegativeBuffer(row + a.X1, a.X2 - a.X1);
            break;
        case ie24RGB:
            _NegativeBuffer(row + 3 * a.X1, 3 * (a.X2 - a.X1));
            break;
        case ie16g:
        case ie48RGB: {
            auto* w = reinterpret_cast<uint16_t*>(row);
            // ie16g has one 16-bit sample per pixel and ie48RGB has three; each sample becomes
            // 65535 minus it.
            const int32_t n = f == ie16g ? 1 : 3;
            for (int32_t i = n * a.X1; i < n * a.X2; ++i)
                w[i] = static_cast<uint16_t>(65535 - w[i]);
            break;
        }
        case ie32f: {
            auto* v = reinterpret_cast<float*>(row);
            // Each value is reflected about 0.5.
            for (int32_t x = a.X1; x < a.X2; ++x)
                v[x] = 1 - v[x];
            break;
        }
        case ieCMYK: {
            auto* c = reinterpret_cast<TCMYK*>(row);
            for (int32_t x = a.X1; x < a.X2; ++x) {
                // The colour is inverted in RGB and converted back to the pixel's model.
                TRGB rgb = IECMYK2RGB(c[x]);
                // This relies on b, g and r being three consecutive bytes of TRGB.
                _NegativeBuffer(&rgb.b, 3);
                c[x] = IERGB2CMYK(rgb);
            }
            break;
        }
        case ieCIELab: {
            auto* c = reinterpret_cast<TCIELab*>(row);
            for (int32_t x = a.X1; x < a.X2; ++x) {
                TRGB rgb = IECIELAB2RGB(c[x]);
                _NegativeBuffer(&rgb.b, 3);
                c[x] = IERGB2CIELAB(rgb);
            }
            break;
        }
        default:
            break;
        }
        // Rows of formats that no case handles still report progress.
        AreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
}

void _ConvertToGray(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const TIEProgressEvent& onProgress, TObject* sender)
{
    // Only 24-bit bitmaps change. Each pixel gets the weighted channel sum divided by 100 in all
    // three channels, and an empty or inverted area makes the loops run zero times.
    if (!Is24(bitmap))
        return;
    const TArea a = Clip(bitmap, x1, y1, x2, y2);
    for (int32_t y = a.Y1; y < a.Y2; ++y) {
        TRGB* px = static_cast<TRGB*>(bitmap->GetScanLine(y));
        for (int32_t x = a.X1; x < a.X2; ++x) {
            const uint8_t g =
                Clamp8((px[x].r * gRedToGrayCoef + px[x].g * gGreenToGrayCoef + px[x].b * gBlueToGrayCoef) / 100);
            px[x] = TRGB{g, g, g};
        }
        AreaProgress(onProgress, sender, y - a.Y1 + 1, a.Y2 - a.Y1);
    }
}

// ------------------------------------------------------------------ methods

namespace {

// Comma-separated with no spaces: {1, -2, 3} gives "1,-2,3". It is used in the operation names.
std::string Joined(std::initializer_list<int32_t> values)
{
    std::string s;
    for (int32_t v : values)
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

}  // namespace

void TVivezUzProc::HSLvar(int32_t hue, int32_t saturation, int32_t lightness)
{
    // The name carries the parameters, and the lambda gets the bitmap and bounds of each area to
    // process.
    RunOperation({ie24RGB}, "HSLvar " + Joined({hue, saturation, lightness}), iepsSelection,
                 [&](const TIEProcArea& a) {
                     _HSLvar(a.Bitmap, hue, saturation, lightness, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
                 });
}

void TVivezUzProc::HSVvar(int32_t hue, int32_t saturation, int32_t value)
{
    RunOperation({ie24RGB}, "HSVvar " + Joined({hue, saturation, value}), iepsSelection,
                 [&](const TIEProcArea& a) {
                     _HSVvar(a.Bitmap, hue, saturation, value, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
                 });
}

void TVivezUzProc::Contrast(int32_t amount)
{
    // The pivot is the mean of the whole image, also when a selection is
    // processed.
    int32_t red = 0, green = 0, blue = 0;
    // Without a bitmap the means stay 0, so the pivot is level 0.
    if (FIEBitmap)
        _GetMediaContrastRGB(FIEBitmap, red, green, blue);
    RunOperation({ie24RGB}, "Contrast " + std::to_string(amount), iepsSelection, [&](const TIEProcArea& a) {
        _ContrastRGB(a.Bitmap, amount, red, green, blue, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
    });
}

void TVivezUzProc::Contrast2(double amount)
{
    // amount is narrowed to float for the worker.
    RunOperation({ie24RGB}, "Contrast2", iepsSelection,
                 [&](const TIEProcArea& a) { IEContrast2(a.Bitmap, static_cast<float>(amount), OnProgress, this); });
}

void TVivezUzProc::Contrast3(int32_t change, int32_t midpoint, bool red, bool green, bool blue)
{
    RunOperation({ie24RGB}, "Contrast3", iepsSelection, [&](const TIEProcArea& a) {
        IEContrast3(a.Bitmap, change, midpoint, red, green, blue, OnProgress, this);
    });
}

void TVivezUzProc::AdjustBrightnessContrastSaturation(int32_t brightness, int32_t contrast, int32_t saturation)
{
    // Percentages become the worker's factors based on 256: brightness 0 gives 256, 100 gives 512
    // and -100 gives 0. Saturation is scaled the same way.
    const int32_t b = static_cast<int32_t>(Trunc((brightness / 100.0 + 1) * 256));
    const int32_t s = static_cast<int32_t>(Trunc((saturation / 100.0 + 1) * 256));
    RunOperation({ie24RGB}, "AdjustBrightnessContrastSaturation", iepsSelection, [&](const TIEProcArea& a) {
        IEAdjustBrightnessContrastSaturation(a.Bitmap, b, contrast, s, OnProgress, this);
    });
}

void TVivezUzProc::IntensityRGBall(int32_t red, int32_t green, int32_t blue)
{
    RunOperation({ie24RGB}, "IntensityRGBall " + Joined({red, green, blue}), iepsSelection,
                 [&](const TIEProcArea& a) {
                     _IntensityRGBall(a.Bitmap, red, green, blue, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this);
                 });
}

void TVivezUzProc::Intensity(int32_t low, int32_t high, int32_t amount, bool luminance, bool red, bool green, bool blue)
{
    RunOperation({ie24RGB}, "Intensity", iepsSelection, [&](const TIEProcArea& a) {
        IEIntensity(a.Bitmap, low, high, amount, luminance, red, green, blue, OnProgress, this);
    });
}

void TVivezUzProc::GammaCorrect(double gamma, TIEChannels channels)
{
    // No formats are listed here, but the worker itself changes only 24-bit bitmaps.
    RunOperation({}, "GammaCorrect", iepsSelection,
                 [&](const TIEProcArea& a) { _IEGammaCorrect(a.Bitmap, gamma, channels, OnProgress, this); });
}

void TVivezUzProc::Negative()
{
    // A selection's box goes back without its palette, so inverting the
    // palette would change nothing visible: a paletted image with a
    // selection is inverted as 24 bits.
    int32_t x1, y1, x2, y2, count;
    const TPoint* polygon;
    TIEMask* selection;
    const bool palettedSelection =
        FIEBitmap && FIEBitmap->GetPixelFormat() == ie8p && GetReSel(x1, y1, x2, y2, polygon, count, selection);
    // Without that case no formats are listed, and _Negative handles each format on its own,
    // palette included.
    RunOperation(palettedSelection ? TIEPixelFormatSet{ie24RGB} : TIEPixelFormatSet{}, "Negative", iepsSelection,
                 [&](const TIEProcArea& a) { _Negative(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this); });
}

void TVivezUzProc::ConvertToGray()
{
    // No formats are listed here, but the worker itself changes only 24-bit bitmaps.
    RunOperation({}, "ConvertToGray", iepsSelection,
                 [&](const TIEProcArea& a) { _ConvertToGray(a.Bitmap, a.X1, a.Y1, a.X2, a.Y2, OnProgress, this); });
}
