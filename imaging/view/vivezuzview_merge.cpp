// Layer merging: two layers (and the mask of the upper one) flattened into
// one 24-bit bitmap with alpha, and the view's merge of two layers in its
// list. The layers' own bitmaps are only read: a layer shown at another size
// than its bitmap's is merged through a resampled copy.
#include <algorithm>
#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieblend.h"
#include "imaging/pixel/vivezuzproc_helpers.h"
#include "imaging/pixel/vivezuzproc_resample.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"
#include "platform/base/Numbers.h"

namespace {

// A layer's pixels at its display size as 24-bit rows, with its alpha.
struct TMergeSource {
    TIEBitmap* Bitmap = nullptr;  // the layer's own or Copy
    std::unique_ptr<TIEBitmap> Copy;
    int64_t X = 0, Y = 0;  // moved by the other layer's negative position
    int32_t W = 0, H = 0, T = 255;

    void Prepare(TIELayer* Layer, TResampleFilter Filter)
    {
        X = Layer->PosX;
        Y = Layer->PosY;
        W = Layer->GetWidth();
        H = Layer->GetHeight();
        T = std::clamp(Layer->Transparency, 0, 255);
        Bitmap = Layer->Bitmap;
        if (!Bitmap || Bitmap->IsEmpty() || W <= 0 || H <= 0) {
            Bitmap = nullptr;
            W = H = 0;
            return;
        }
        const bool sized = Bitmap->GetWidth() != W || Bitmap->GetHeight() != H;
        if (!sized && Bitmap->GetPixelFormat() == ie24RGB)
            return;
        // The resampler may touch its source (transparent pixels turn grey):
        // it works on a copy, never on the layer.
        auto work = std::make_unique<TIEBitmap>();
        work->Assign(Bitmap);
        if (sized) {
            auto sizedCopy = std::make_unique<TIEBitmap>();
            sizedCopy->Allocate(W, H, work->GetPixelFormat());
            _IEResampleIEBitmap(work.get(), sizedCopy.get(), Filter);
            work = std::move(sizedCopy);
        }
        if (work->GetWidth() != W || work->GetHeight() != H) {
            Bitmap = nullptr;  // the resampler made nothing of it
            W = H = 0;
            return;
        }
        if (work->GetPixelFormat() != ie24RGB)
            work->ConvertToPixelFormat(ie24RGB);
        Copy = std::move(work);
        Bitmap = Copy.get();
    }

    // The alpha of column x of a row whose alpha row is arow, the layer's
    // transparency included.
    int32_t AlphaAt(const uint8_t* arow, int64_t x) const { return std::min(arow ? int32_t(arow[x - X]) : 255, T); }
    bool RowIn(int64_t y) const { return Bitmap && y >= Y && y < Y + H; }
    bool In(int64_t x) const { return x >= X && x < X + W; }
    const TRGB* Row(int64_t y) const { return static_cast<const TRGB*>(Bitmap->GetScanLine(int32_t(y - Y))); }
    // The alpha row, or none (all 255) when the channel is missing or not
    // of the bitmap's size.
    const uint8_t* AlphaRow(int64_t y) const
    {
        if (!Bitmap->GetHasAlphaChannel())
            return nullptr;
        TIEBitmap* alpha = Bitmap->GetAlphaChannel();
        if (alpha->GetWidth() != W || alpha->GetHeight() != H || alpha->GetPixelFormat() != ie8g)
            return nullptr;
        return static_cast<const uint8_t*>(alpha->GetScanLine(int32_t(y - Y)));
    }
};

// The mask layer as 8-bit grey at its display size.
struct TMergeMask {
    std::unique_ptr<TIEBitmap> Grey;
    int64_t X = 0, Y = 0;
    int32_t W = 0, H = 0;

    void Prepare(TIELayer* Layer)
    {
        if (!Layer || !Layer->Bitmap || Layer->Bitmap->IsEmpty() || Layer->GetWidth() <= 0 || Layer->GetHeight() <= 0)
            return;
        X = Layer->PosX;
        Y = Layer->PosY;
        auto grey = std::make_unique<TIEBitmap>();
        grey->Assign(Layer->Bitmap);
        if (grey->GetPixelFormat() != ie8g)
            grey->ConvertToPixelFormat(ie8g);
        const int32_t w = Layer->GetWidth(), h = Layer->GetHeight();
        if (grey->GetWidth() != w || grey->GetHeight() != h) {
            auto stretched = std::make_unique<TIEBitmap>();
            stretched->Allocate(w, h, ie8g);
            _IEBmpStretchEx(grey.get(), stretched.get());
            grey = std::move(stretched);
        }
        if (grey->GetPixelFormat() != ie8g || grey->GetWidth() != w || grey->GetHeight() != h)
            return;
        W = w;
        H = h;
        Grey = std::move(grey);
    }

    bool Present() const { return Grey != nullptr; }
    // The mask value at (x, y), 0 outside its area.
    int32_t At(int64_t x, int64_t y) const
    {
        if (x < X || x >= X + W || y < Y || y >= Y + H)
            return 0;
        return static_cast<const uint8_t*>(Grey->GetScanLine(int32_t(y - Y)))[x - X];
    }
};

uint8_t Channel(double v)
{
    return static_cast<uint8_t>(std::clamp(Round32(v), 0, 255));
}

}  // namespace

void IELayersMerge(TIELayer* Layer1, TIELayer* Layer2, TIELayer* Layer2Mask, TIEBitmap* Dest,
                   TResampleFilter Filter, TColor Background, bool FromTopLeftLayer)
{
    if (!Layer1 || !Layer2 || !Dest || Dest == Layer1->Bitmap || Dest == Layer2->Bitmap)
        return;
    TMergeSource lower, upper;
    lower.Prepare(Layer1, Filter);
    upper.Prepare(Layer2, Filter);
    TMergeMask mask;
    if (Layer2Mask && Layer2Mask != Layer1 && Layer2Mask != Layer2)
        mask.Prepare(Layer2Mask);
    // Positions made non-negative, the mask moving with the upper layer.
    auto shift = [](int64_t& first, int64_t& other, int64_t& maskPos) {
        if (first < 0) {
            other -= first;
            maskPos -= first;
            first = 0;
        }
    };
    shift(lower.X, upper.X, mask.X);
    shift(upper.X, lower.X, mask.X);
    shift(lower.Y, upper.Y, mask.Y);
    shift(upper.Y, lower.Y, mask.Y);
    const int64_t right = std::max(lower.X + lower.W, upper.X + upper.W);
    const int64_t bottom = std::max(lower.Y + lower.H, upper.Y + upper.H);
    const int64_t left = FromTopLeftLayer ? std::min(lower.X, upper.X) : 0;
    const int64_t top = FromTopLeftLayer ? std::min(lower.Y, upper.Y) : 0;
    const int64_t w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return;
    if (Dest->GetWidth() != w || Dest->GetHeight() != h || Dest->GetPixelFormat() != ie24RGB)
        Dest->Allocate(int32_t(w), int32_t(h), ie24RGB);
    TIEBitmap* destAlpha = Dest->GetAlphaChannel();
    const TRGB background = TColor2TRGB(Background);
    bool opaque = true;
    for (int32_t dy = 0; dy < int32_t(h); ++dy) {
        const int64_t y = top + dy;
        auto* d = static_cast<TRGB*>(Dest->GetScanLine(dy));
        auto* da = static_cast<uint8_t*>(destAlpha->GetScanLine(dy));
        const bool lowRow = lower.RowIn(y);
        const bool upRow = upper.RowIn(y);
        const TRGB* l1 = lowRow ? lower.Row(y) : nullptr;
        const uint8_t* a1row = lowRow ? lower.AlphaRow(y) : nullptr;
        const TRGB* l2 = upRow ? upper.Row(y) : nullptr;
        const uint8_t* a2row = upRow ? upper.AlphaRow(y) : nullptr;
        for (int32_t dx = 0; dx < int32_t(w); ++dx) {
            const int64_t x = left + dx;
            const bool in1 = lowRow && lower.In(x);
            const bool in2 = upRow && upper.In(x);
            int32_t alpha2 = 0;
            if (in2) {
                alpha2 = upper.AlphaAt(a2row, x);
                if (mask.Present())
                    alpha2 = std::min(alpha2, mask.At(x, y));
            }
            if (in1 && in2) {
                const TRGB under = l1[x - lower.X];
                const TRGB over = l2[x - upper.X];
                const double a1 = lower.AlphaAt(a1row, x) / 255.0;
                const double a2 = alpha2 / 255.0;
                TRGB b = under;
                IEBlend(over, b, Layer2->Operation);
                const double k = (1 - a2) * a1, t = a2 + k;
                if (t != 0) {
                    d[dx].r = Channel((b.r * a2 + under.r * k) / t);
                    d[dx].g = Channel((b.g * a2 + under.g * k) / t);
                    d[dx].b = Channel((b.b * a2 + under.b * k) / t);
                } else {
                    d[dx] = b;
                }
                da[dx] = Channel(t * 255);
            } else if (in2) {
                d[dx] = l2[x - upper.X];
                da[dx] = uint8_t(alpha2);
            } else if (in1) {
                d[dx] = l1[x - lower.X];
                da[dx] = uint8_t(lower.AlphaAt(a1row, x));
            } else {
                d[dx] = background;
                da[dx] = 0;
            }
            opaque = opaque && da[dx] == 255;
        }
    }
    // An alpha channel that is 255 everywhere is no alpha channel.
    if (opaque)
        Dest->RemoveAlphaChannel();
    else
        destAlpha->Full = false;
}

void TVivezUzView::LayersMergeTo(int32_t Index1, int32_t Index2, TIEBitmap* Dest)
{
    const int32_t lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
    if (lo < 0 || hi >= GetLayersCount() || lo == hi || !Dest)
        return;
    WriteBackCurrentLayer();
    IELayersMerge(FLayers[size_t(lo)].get(), FLayers[size_t(hi)].get(), MaskAbove(hi), Dest, FZoomFilter,
                  Background(), lo > 0);
}

void TVivezUzView::LayersMerge(int32_t Index1, int32_t Index2, bool RemoveUpper)
{
    const int32_t lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
    if (lo < 0 || hi >= GetLayersCount() || lo == hi)
        return;
    WriteBackCurrentLayer();
    TIELayer* lowerLayer = FLayers[size_t(lo)].get();
    TIELayer* upperLayer = FLayers[size_t(hi)].get();
    auto merged = std::make_unique<TIELayer>(this, lowerLayer->Bitmap, false);
    LayersMergeTo(lo, hi, merged->Bitmap);
    if (lo > 0) {
        merged->PosX = std::min(lowerLayer->PosX, upperLayer->PosX);
        merged->PosY = std::min(lowerLayer->PosY, upperLayer->PosY);
    }
    merged->Locked = lowerLayer->Locked;
    merged->VisibleBox = lowerLayer->VisibleBox;
    merged->Selectable = lowerLayer->Selectable;
    // Layers leave the list by identity; the current one is selected again
    // among those that stay before any removed layer is freed.
    std::vector<std::unique_ptr<TIELayer>> removed;
    auto take = [&](TIELayer* layer) {
        const int32_t i = layer ? IndexOfLayer(layer) : -1;
        if (i < 0)
            return;
        removed.push_back(std::move(FLayers[size_t(i)]));
        FLayers.erase(FLayers.begin() + i);
    };
    if (RemoveUpper) {
        take(MaskAbove(hi));
        take(upperLayer);
    }
    take(lowerLayer);
    TIELayer* added = merged.get();
    FLayers.insert(FLayers.begin() + std::min(lo, GetLayersCount()), std::move(merged));
    ReselectLayer(added);
}
