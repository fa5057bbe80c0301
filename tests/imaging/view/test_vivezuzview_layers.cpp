// The view's layer list: the current bitmap always belongs to the current
// layer, whatever is inserted, moved or removed around it.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <set>

#include "imaging/core/iebitmap.h"
#include "imaging/view/ielayer.h"
#include "imaging/view/vivezuzview.h"

namespace {

// A shown view of 200 x 150 client pixels without a frame.
struct ViewFixture {
    QWidget parent;
    TVivezUzView* view;
    int callbacks = 0;
    intptr_t handle;
    ViewFixture()
    {
        parent.resize(200, 150);
        view = new TVivezUzView(&parent);
        view->SetBorderStyle(bsNone);
        view->setGeometry(0, 0, 200, 150);
        parent.show();
        handle = view->RegisterBitmapChangeEvent([this](TObject*, bool destroying) {
            if (!destroying)
                ++callbacks;
        });
        Image(view->GetIEBitmap(), 40, 30, clRed);
        view->Update();
    }
    ~ViewFixture() { view->RemoveBitmapChangeEvent(handle); }

    static void Image(TIEBitmap* b, int w, int h, TColor c)
    {
        b->Allocate(w, h, ie24RGB);
        b->Fill(c);
    }
    // Adds a layer of its own size and colour; returns it.
    TIELayer* Add(int w, int h, TColor c, bool mask = false)
    {
        view->LayersAdd();
        TIELayer* l = view->GetCurrentLayer();
        Image(l->Bitmap, w, h, c);
        l->IsMask = mask;
        return l;
    }
    // The invariants every list operation keeps.
    void Check()
    {
        TIELayer* cur = view->GetCurrentLayer();
        ASSERT_NE(cur, nullptr);
        ASSERT_GE(view->LayersCurrent(), 0);
        EXPECT_EQ(view->GetLayer(view->LayersCurrent()), cur);
        EXPECT_EQ(view->GetIEBitmap(), cur->Bitmap);
        std::set<TIEBitmap*> bitmaps;
        for (int i = 0; i < view->GetLayersCount(); ++i)
            EXPECT_TRUE(bitmaps.insert(view->GetLayer(i)->Bitmap).second) << "layer " << i << " shares a bitmap";
    }
};

}  // namespace

TEST(ViewLayers, RemoveKeepsTheCurrentBitmapWithTheCurrentLayer)
{
    struct Case {
        const char* name;
        int current;       // index made current before the removal
        int remove;
        bool maskOnLayer1; // layer 2 is layer 1's mask
        int countAfter;
        int currentAfter;  // index of the expected current layer in the list before removal
    };
    // Layers before: 0 (image), 1, 2, 3; with maskOnLayer1, layer 2 masks layer 1.
    const Case cases[] = {
        {"current top", 3, 3, false, 3, 2},
        {"current middle", 1, 1, false, 3, 2},
        {"below the current", 3, 1, false, 3, 3},
        {"above the current", 1, 2, false, 3, 1},
        {"with its mask, current above", 3, 1, true, 2, 3},
        {"with its mask, current is it", 1, 1, true, 2, 3},
        {"its mask while current", 2, 2, true, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        TIELayer* layers[4] = {f.view->GetLayer(0), f.Add(10, 10, clGreen), f.Add(11, 11, clBlue, c.maskOnLayer1),
                               f.Add(12, 12, clWhite)};
        f.view->SetLayersCurrent(c.current);
        ASSERT_EQ(f.view->GetCurrentLayer(), layers[c.current]);
        f.Check();
        const int before = f.callbacks;
        f.view->LayersRemove(c.remove);
        EXPECT_EQ(f.view->GetLayersCount(), c.countAfter);
        EXPECT_EQ(f.view->GetCurrentLayer(), layers[c.currentAfter]);
        f.Check();
        if (c.current == c.remove) {
            EXPECT_GT(f.callbacks, before);
        }
    }
}

TEST(ViewLayers, RemoveWithOneLayerOrOutOfRangeDoesNothing)
{
    ViewFixture f;
    TIEBitmap* b = f.view->GetIEBitmap();
    for (int index : {0, -1, 1})
        f.view->LayersRemove(index);
    EXPECT_EQ(f.view->GetLayersCount(), 1);
    EXPECT_EQ(f.view->GetIEBitmap(), b);
    // A layer and its mask are never all that is left.
    f.view->GetLayer(0)->IsMask = false;
    f.Add(5, 5, clBlue, true);
    f.view->LayersRemove(0);
    EXPECT_EQ(f.view->GetLayersCount(), 2);
    f.Check();
}

TEST(ViewLayers, InsertAddAndClear)
{
    ViewFixture f;
    TIELayer* l1 = f.Add(10, 10, clGreen);
    TIELayer* m2 = f.Add(10, 10, clBlue, true);
    // Inserting at the mask's index lands below the masked layer.
    f.view->LayersInsert(2);
    ASSERT_EQ(f.view->GetLayersCount(), 4);
    EXPECT_EQ(f.view->GetLayer(2), l1);
    EXPECT_EQ(f.view->GetLayer(3), m2);
    EXPECT_EQ(f.view->LayersCurrent(), 1);
    f.Check();
    // The new layer has the template's size and format, and no stray pixels.
    TIEBitmap* nb = f.view->GetIEBitmap();
    EXPECT_EQ(nb->GetWidth(), 10);
    EXPECT_EQ(nb->GetPixels(5, 5), (TRGB{0, 0, 0}));
    // Out-of-range indices are brought into the list.
    f.view->LayersInsert(99);
    EXPECT_EQ(f.view->LayersCurrent(), 4);
    f.Check();
    f.view->LayersClear();
    EXPECT_EQ(f.view->GetLayersCount(), 1);
    EXPECT_EQ(f.view->LayersCurrent(), 0);
    f.Check();
}

TEST(ViewLayers, MoveKeepsEachLayerItsOwnBitmap)
{
    ViewFixture f;
    TIELayer* l0 = f.view->GetLayer(0);
    TIELayer* a = f.Add(10, 10, clGreen);
    TIELayer* am = f.Add(10, 10, clBlue, true);
    TIELayer* b = f.Add(12, 12, clWhite);
    f.view->SetLayersCurrent(1);
    // Up by one place: past its own mask and over b, the mask following.
    f.view->LayersMove(1, 2);
    EXPECT_EQ(f.view->GetLayer(1), b);
    EXPECT_EQ(f.view->GetLayer(2), a);
    EXPECT_EQ(f.view->GetLayer(3), am);
    EXPECT_EQ(f.view->GetCurrentLayer(), a);
    f.Check();
    // Down to the bottom while another layer is current.
    f.view->SetLayersCurrent(1);
    f.view->LayersMove(2, 0);
    EXPECT_EQ(f.view->GetLayer(0), a);
    EXPECT_EQ(f.view->GetLayer(1), am);
    EXPECT_EQ(f.view->GetLayer(2), l0);
    EXPECT_EQ(f.view->GetCurrentLayer(), b);
    f.Check();
    // Out of range: nothing.
    f.view->LayersMove(0, 4);
    f.view->LayersMove(-1, 0);
    EXPECT_EQ(f.view->GetLayer(0), a);
    f.Check();
}

TEST(ViewLayers, CurrentSkipsDownToASelectableLayer)
{
    ViewFixture f;
    TIELayer* a = f.Add(10, 10, clGreen);
    TIELayer* b = f.Add(10, 10, clBlue);
    b->Selectable = false;
    f.view->SetLayersCurrent(0);
    f.view->SetLayersCurrent(2);
    EXPECT_EQ(f.view->GetCurrentLayer(), a);
    a->Selectable = false;
    f.view->SetLayersCurrent(0);
    f.view->SetLayersCurrent(2);
    EXPECT_EQ(f.view->LayersCurrent(), 0);
    f.Check();
}

TEST(ViewLayers, SyncEnlargesLayerZeroWithTheBackground)
{
    ViewFixture f;
    f.view->SetBackGround(clYellow);
    f.Add(60, 50, clGreen);
    f.view->SetLayersSync(true);
    TIEBitmap* b0 = f.view->GetLayer(0)->Bitmap;
    EXPECT_EQ(b0->GetWidth(), 60);
    EXPECT_EQ(b0->GetHeight(), 50);
    EXPECT_EQ(b0->GetPixels(0, 0), (TRGB{0, 0, 255}));     // red kept at the top-left
    EXPECT_EQ(b0->GetPixels(55, 45), (TRGB{0, 255, 255})); // new area: the background
    EXPECT_EQ(f.view->BitmapWidth(), 60);
    f.Check();
}

TEST(ViewLayers, FindLayerAtLooksThroughTransparentPixels)
{
    ViewFixture f;
    TIELayer* top = f.Add(20, 20, clGreen);
    top->PosX = 5;
    top->PosY = 5;
    TIEBitmap* alpha = top->Bitmap->GetAlphaChannel();
    alpha->Fill(255);
    alpha->SetPixels_ie8(0, 0, 0);
    f.view->Update();
    f.view->PaintToEx(f.view->BackBuffer(), nullptr, nullptr);
    const TRect box = top->ClientAreaBox;
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_EQ(f.view->FindLayerAt(box.Left + 1, box.Top + 1), 1);
    EXPECT_EQ(f.view->FindLayerAt(box.Left, box.Top), 0);  // transparent: the image below
    f.view->SetSelectionOptions(f.view->SelectionOptions() | IESelOpt(iesoSelectTranspLayers));
    EXPECT_EQ(f.view->FindLayerAt(box.Left, box.Top), 1);
    EXPECT_EQ(f.view->FindLayerAt(box.Right, box.Top), 0);  // right edge is outside
    // The grips: top-left first, 0 away from all of them.
    EXPECT_EQ(f.view->FindLayerGrip(box.Left, box.Top), int(ieTopLeft));
    EXPECT_EQ(f.view->FindLayerGrip(box.Right + 3, box.Bottom + 3), int(ieBottomRight));
    EXPECT_EQ(f.view->FindLayerGrip(box.Left + 8, box.Top + 7), 0);
}

namespace {

// A free layer of w x h pixels of one colour at (x, y).
std::unique_ptr<TIELayer> Layer(int w, int h, TColor c, int x = 0, int y = 0)
{
    auto l = std::make_unique<TIELayer>(nullptr, nullptr, false);
    l->Bitmap->Allocate(w, h, ie24RGB);
    l->Bitmap->Fill(c);
    l->PosX = x;
    l->PosY = y;
    return l;
}

TRGB PixelAt(TIEBitmap* b, int x, int y)
{
    return static_cast<const TRGB*>(b->GetScanLine(y))[x];
}

int AlphaAt(TIEBitmap* b, int x, int y)
{
    return b->GetHasAlphaChannel() ? static_cast<const uint8_t*>(b->GetAlphaChannel()->GetScanLine(y))[x] : 255;
}

}  // namespace

TEST(LayersMerge, FlattensPositionsTransparencyAndMask)
{
    const TColor blue = 0xFF0000, green = 0x00FF00, red = 0x0000FF;
    {
        // Half-transparent red over opaque blue: the overlap is half and half
        // and, every pixel being opaque, the result has no alpha channel.
        auto lower = Layer(100, 100, blue);
        auto upper = Layer(50, 50, red, 25, 25);
        upper->Transparency = 128;
        TIEBitmap dest;
        IELayersMerge(lower.get(), upper.get(), nullptr, &dest, rfNone, clWhite, false);
        ASSERT_EQ(dest.GetWidth(), 100);
        ASSERT_EQ(dest.GetHeight(), 100);
        EXPECT_FALSE(dest.GetHasAlphaChannel());
        const TRGB c = PixelAt(&dest, 50, 50);
        EXPECT_EQ(c.r, 128);
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 127);
        EXPECT_EQ(PixelAt(&dest, 10, 10).b, 255);
    }
    {
        // Apart: the gap is the background with alpha 0; a negative position
        // moves both so that the result starts at the upper layer.
        auto lower = Layer(10, 10, blue);
        lower->Bitmap->GetAlphaChannel()->Fill(100);
        auto upper = Layer(10, 10, green, -20, 0);
        TIEBitmap dest;
        IELayersMerge(lower.get(), upper.get(), nullptr, &dest, rfNone, clWhite, false);
        ASSERT_EQ(dest.GetWidth(), 30);
        ASSERT_EQ(dest.GetHeight(), 10);
        ASSERT_TRUE(dest.GetHasAlphaChannel());
        EXPECT_EQ(PixelAt(&dest, 5, 5).g, 255);
        EXPECT_EQ(PixelAt(&dest, 25, 5).b, 255);
        const TRGB gap = PixelAt(&dest, 15, 5);
        EXPECT_EQ(gap.r + gap.g + gap.b, 3 * 255);
        EXPECT_EQ(AlphaAt(&dest, 15, 5), 0);
        EXPECT_EQ(AlphaAt(&dest, 5, 5), 255);
        EXPECT_EQ(AlphaAt(&dest, 25, 5), 100);  // the lower layer's own alpha
        EXPECT_EQ(lower->PosX, 0);  // the layers keep their places
        EXPECT_EQ(upper->PosX, -20);
    }
    {
        // A mask lets the upper layer through only where it is set; outside
        // its area nothing of the upper layer shows.
        auto lower = Layer(20, 20, blue);
        auto upper = Layer(20, 20, red);
        auto mask = std::make_unique<TIELayer>(nullptr, nullptr, false);
        mask->Bitmap->Allocate(10, 20, ie8g);
        mask->Bitmap->Fill(0);
        for (int y = 0; y < 20; ++y)
            static_cast<uint8_t*>(mask->Bitmap->GetScanLine(y))[0] = 255;
        mask->IsMask = true;
        TIEBitmap dest;
        IELayersMerge(lower.get(), upper.get(), mask.get(), &dest, rfNone, clWhite, false);
        EXPECT_EQ(PixelAt(&dest, 0, 5).r, 255);   // set in the mask
        EXPECT_EQ(PixelAt(&dest, 5, 5).b, 255);   // cleared in the mask
        EXPECT_EQ(PixelAt(&dest, 15, 5).b, 255);  // outside the mask's area
        EXPECT_FALSE(dest.GetHasAlphaChannel());
    }
    {
        // Shown at twice its size, the upper layer covers 20 x 20 from
        // (10, 10) of the result, which starts at the top-left layer; its
        // bitmap stays 10 x 10. A multiply blend darkens the lower layer.
        auto lower = Layer(20, 20, 0x808080, 10, 10);
        auto upper = Layer(10, 10, 0x808080, 20, 20);
        upper->Width = upper->Height = 20;
        upper->Operation = ielMul;
        TIEBitmap dest;
        IELayersMerge(lower.get(), upper.get(), nullptr, &dest, rfNone, clWhite, true);
        ASSERT_EQ(dest.GetWidth(), 30);
        ASSERT_EQ(dest.GetHeight(), 30);
        EXPECT_EQ(upper->Bitmap->GetWidth(), 10);
        EXPECT_LT(PixelAt(&dest, 15, 15).r, 0x80);
        EXPECT_EQ(PixelAt(&dest, 5, 5).r, 0x80);
        EXPECT_EQ(AlphaAt(&dest, 25, 5), 0);  // neither layer there
    }
}

TEST(ViewLayers, MergeReplacesTheLowerLayerAndMakesItCurrent)
{
    struct Case {
        const char* name;
        int current;       // made current before the merge
        int lower, upper;  // the merge's indices
        bool maskOnUpper;  // a mask layer lies just above the upper layer
        bool removeUpper;
        int countAfter;
    };
    // Layers before: 0 (image), 1, 2, 3, and 4 as the mask of 3 when maskOnUpper.
    const Case cases[] = {
        {"current upper, removed", 3, 1, 3, false, true, 3},
        {"current lower, upper kept", 1, 3, 1, false, false, 4},
        {"other current", 2, 1, 3, false, true, 3},
        {"upper with its mask", 4, 1, 3, true, true, 3},
        {"merged with the image", 0, 0, 2, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        TIELayer* l1 = f.Add(20, 20, 0xFF0000);
        f.Add(20, 20, 0x00FF00);
        TIELayer* l3 = f.Add(10, 10, 0x0000FF);
        l1->PosX = 5;
        l3->PosX = 15;
        if (c.maskOnUpper) {
            TIELayer* m = f.Add(10, 10, 0);
            m->IsMask = true;
        }
        TIELayer* upper = f.view->GetLayer(std::max(c.lower, c.upper));
        f.view->SetLayersCurrent(c.current);
        f.view->LayersMerge(c.lower, c.upper, c.removeUpper);
        f.Check();
        EXPECT_EQ(f.view->GetLayersCount(), c.countAfter);
        const int lo = std::min(c.lower, c.upper);
        EXPECT_EQ(f.view->LayersCurrent(), lo);
        TIELayer* merged = f.view->GetLayer(lo);
        ASSERT_NE(merged->Bitmap, nullptr);
        EXPECT_EQ(merged->Bitmap->GetPixelFormat(), ie24RGB);
        bool upperStays = false;
        for (int i = 0; i < f.view->GetLayersCount(); ++i)
            upperStays = upperStays || f.view->GetLayer(i) == upper;
        EXPECT_EQ(upperStays, !c.removeUpper);
        if (lo > 0) {
            // From the top-left layer: layer 1 at x 5, layer 3 at x 15.
            EXPECT_EQ(merged->PosX, 5);
            EXPECT_EQ(merged->Bitmap->GetWidth(), 20);
        }
    }
}

TEST(LayersMerge, GreyAndOneBitLayersMergeAsColour)
{
    // Layers of other pixel formats are brought to 24-bit first: their rows
    // are never read as colour rows.
    auto lower = Layer(10, 10, 0);
    lower->Bitmap->Allocate(10, 10, ie8g);
    lower->Bitmap->Fill(100);
    auto upper = Layer(4, 4, 0, 2, 2);
    upper->Bitmap->Allocate(4, 4, ie1g);
    upper->Bitmap->Fill(0);
    upper->Bitmap->SetPixels_ie1g(1, 1, true);
    TIEBitmap dest;
    IELayersMerge(lower.get(), upper.get(), nullptr, &dest, rfNone, clWhite, false);
    ASSERT_EQ(dest.GetPixelFormat(), ie24RGB);
    ASSERT_EQ(dest.GetWidth(), 10);
    const TRGB grey = PixelAt(&dest, 0, 9), white = PixelAt(&dest, 3, 3), black = PixelAt(&dest, 2, 2);
    EXPECT_EQ(grey.r + grey.g + grey.b, 300);
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    EXPECT_EQ(black.r + black.g + black.b, 0);
    EXPECT_EQ(lower->Bitmap->GetPixelFormat(), ie8g);  // the layers stay as they were
    EXPECT_EQ(upper->Bitmap->GetPixelFormat(), ie1g);
}
