// The processing component's clipboard exchange inside one process: copy and
// paste through the raw block and the DIB, selections copied, cut with undo,
// laid over the image and stretched into the selection, erase and crop; and
// pasted payloads that must be refused.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QWidget>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/core/iebitmap.h"
#include "imaging/core/iemask.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuzview.h"
#include "platform/gui/Clipboard.h"

namespace {

TRGB At(int32_t x, int32_t y)
{
    return TRGB{static_cast<uint8_t>(x * 5 + 1), static_cast<uint8_t>(y * 3 + 2), static_cast<uint8_t>(x ^ y)};
}

void Paint(TIEBitmap& b)
{
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            b.SetPixels_ie24RGB(x, y, At(x, y));
}

// TColor 0x00BBGGRR as a TRGB.
constexpr TColor kBack = 0x123456;
constexpr TRGB kBackRGB{0x12, 0x34, 0x56};

// A view holding a w x h 24-bit pattern, selecting in bitmap coordinates.
class ClipboardTest : public ::testing::Test {
protected:
    void Make(int32_t w, int32_t h)
    {
        host = std::make_unique<QWidget>();
        host->resize(200, 200);
        view = new TVivezUzView(host.get());
        view->setGeometry(0, 0, 200, 200);
        view->SetSelectionBase(iesbBitmap);
        TIEBitmap* b = view->GetIEBitmap();
        b->Allocate(w, h, ie24RGB);
        Paint(*b);
        view->Update();
        proc = view->GetVivezUzProc();
        proc->SetBackground(kBack);
        proc->SetUndoLimit(4);
    }
    TIEBitmap& Image() { return *view->GetIEBitmap(); }
    // A diamond inside the box (x1, y1)-(x2, y2).
    void SelectDiamond(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        view->AddSelPoint((x1 + x2) / 2, y1);
        view->AddSelPoint(x2, (y1 + y2) / 2);
        view->AddSelPoint((x1 + x2) / 2, y2);
        view->AddSelPoint(x1, (y1 + y2) / 2);
        view->EndSelect();
        ASSERT_TRUE(view->Selected());
    }

    std::unique_ptr<QWidget> host;
    TVivezUzView* view = nullptr;
    TVivezUzProc* proc = nullptr;
};

QImage ClipboardPicture(const char* mime)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? QImage::fromData(data->data(mime)) : QImage();
}

void PutForeign(const char* mime, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(mime, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST_F(ClipboardTest, CopyAndPasteKeepFormatPaletteAndAlpha)
{
    Make(20, 10);
    // A grey image with alpha and a paletted one: the raw block keeps both
    // exactly; other programs see an 8-bit DIB.
    for (TIEPixelFormat f : {ie8g, ie8p}) {
        SCOPED_TRACE(f);
        Image().Allocate(7, 5, f);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                Image().SetPixels_ie8(x, y, static_cast<uint8_t>(x * 30 + y));
                Image().SetAlpha(x, y, static_cast<uint8_t>(y * 60));
            }
        if (f == ie8p) {
            for (int i = 0; i < 256; ++i)
                Image().SetPalette(i, TRGB{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)});
        }
        proc->CopyToClipboard(true);
        const std::vector<uint8_t> dib = Clipboard()->GetDIB();
        ASSERT_GE(dib.size(), 40u);
        EXPECT_EQ(dib[14], 8);  // bits per pixel

        TIEBitmap original;
        original.Assign(&Image());
        Image().Allocate(3, 3, ie24RGB);
        proc->PasteFromClipboard();
        ASSERT_EQ(Image().GetPixelFormat(), f);
        ASSERT_EQ(Image().GetWidth(), 7);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                EXPECT_EQ(Image().GetPixels_ie8(x, y), original.GetPixels_ie8(x, y));
                EXPECT_EQ(Image().GetAlpha(x, y), original.GetAlpha(x, y));
            }
        if (f == ie8p) {
            EXPECT_EQ(Image().GetPalette(200), (TRGB{200, 100, 55}));
        }
        EXPECT_EQ(proc->GetUndoCaptions(0), "PasteFromClipboard");
        proc->Undo();
        EXPECT_EQ(Image().GetWidth(), 3);
    }
}

TEST_F(ClipboardTest, OtherProgramsSeeTheCopyAndWePasteTheirs)
{
    Make(9, 6);
    proc->CopyToClipboard(false);
    EXPECT_FALSE(Clipboard()->HasFormat(IERAWCLIPFORMAT));
    for (const char* mime : {"image/bmp", "image/png"}) {
        QImage picture = ClipboardPicture(mime);
        ASSERT_EQ(picture.size(), QSize(9, 6)) << mime;
        const TRGB p = At(8, 5);
        EXPECT_EQ(picture.pixel(8, 5) & 0xFFFFFF, qRgb(p.r, p.g, p.b) & 0xFFFFFF) << mime;
    }

    // A PNG alone, as another program offers it: a 24-bit image.
    QImage theirs(4, 3, QImage::Format_ARGB32);
    theirs.fill(QColor(250, 5, 100));
    PutForeign("image/png", Encoded(theirs, "PNG"));
    proc->PasteFromClipboard();
    ASSERT_EQ(Image().GetWidth(), 4);
    EXPECT_EQ(Image().GetPixelFormat(), ie24RGB);
    EXPECT_EQ(Image().GetPixels_ie24RGB(3, 2), (TRGB{100, 5, 250}));
}

TEST_F(ClipboardTest, RefusedPayloadsChangeNothing)
{
    Make(8, 8);
    proc->CopyToClipboard(true);
    std::vector<uint8_t> block = Clipboard()->GetAsHandle(IERAWCLIPFORMAT);
    ASSERT_GT(block.size(), 76u);
    proc->SaveUndoCaptioned("before");

    std::vector<uint8_t> shortBlock(block.begin(), block.end() - 5);
    std::vector<uint8_t> badAlignment = block;
    badAlignment[71] = 0;
    std::vector<uint8_t> badFormat = block;
    badFormat[28] = 12;
    QByteArray brokenBmp("BM\x40\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xff\xff\0\0", 22);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (i < 3) {
            const std::vector<uint8_t>& b = i == 0 ? shortBlock : i == 1 ? badAlignment : badFormat;
            PutForeign(IERAWCLIPFORMAT_NAME, QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
        } else {
            PutForeign("image/bmp", brokenBmp);
        }
        proc->PasteFromClipboard();
        proc->PointPasteFromClip(1, 1);
        view->Select(2, 2, 5, 5);
        proc->SelPasteFromClip();
        view->DeSelect();
        EXPECT_EQ(Image().GetWidth(), 8);
        EXPECT_EQ(Image().GetPixels_ie24RGB(3, 3), At(3, 3));
        EXPECT_EQ(proc->GetUndoCaptions(0), "before");
    }
}

TEST_F(ClipboardTest, SelectionCopyGivesTheBoxWithBackgroundOrTransparentCorners)
{
    Make(30, 30);
    SelectDiamond(4, 6, 24, 26);
    TIEMask* mask = view->SelectionMask();
    const int32_t bx = mask->X1, by = mask->Y1, bw = mask->X2 - mask->X1 + 1, bh = mask->Y2 - mask->Y1 + 1;
    proc->SelCopyToClip(true);
    // The image is not changed by a copy.
    EXPECT_EQ(Image().GetPixels_ie24RGB(bx, by), At(bx, by));

    QImage dib = ClipboardPicture("image/bmp");
    ASSERT_EQ(dib.size(), QSize(bw, bh));
    EXPECT_EQ(dib.pixel(0, 0) & 0xFFFFFF, qRgb(0x56, 0x34, 0x12) & 0xFFFFFF);  // corner: Background
    const TRGB centre = At(bx + bw / 2, by + bh / 2);
    EXPECT_EQ(dib.pixel(bw / 2, bh / 2) & 0xFFFFFF, qRgb(centre.r, centre.g, centre.b) & 0xFFFFFF);

    TIEBitmap raw;
    std::vector<uint8_t> block = Clipboard()->GetAsHandle(IERAWCLIPFORMAT);
    ASSERT_TRUE(raw.LoadRAWFromBufferOrStream(block.data(), block.size(), nullptr));
    ASSERT_EQ(raw.GetWidth(), bw);
    ASSERT_TRUE(raw.GetHasAlphaChannel());
    EXPECT_EQ(raw.GetPixels_ie24RGB(0, 0), (TRGB{0, 0, 0}));  // corner: black
    EXPECT_EQ(raw.GetAlpha(0, 0), 0);                          // and transparent
    EXPECT_EQ(raw.GetPixels_ie24RGB(bw / 2, bh / 2), centre);
    EXPECT_EQ(raw.GetAlpha(bw / 2, bh / 2), 255);
}

TEST_F(ClipboardTest, CutErasesWithUndoAndOnlyWhatItCopied)
{
    Make(20, 20);
    view->Select(3, 4, 10, 12);
    TIEMask* mask = view->SelectionMask();
    const int32_t x1 = mask->X1, y1 = mask->Y1, x2 = mask->X2, y2 = mask->Y2;
    const int undos = proc->GetUndoCount();

    // The clipboard held open by another thread: nothing copied, nothing erased.
    QGuiApplication::clipboard()->setText("kept");
    std::promise<void> opened, release;
    std::future<void> released = release.get_future();
    std::thread holder([&] {
        Clipboard()->Open();
        opened.set_value();
        released.wait();
        Clipboard()->Close();
    });
    opened.get_future().wait();
    EXPECT_FALSE(proc->SelCutToClip(true));
    proc->CopyToClipboard(true);
    proc->SelCopyToClip(true);
    release.set_value();
    holder.join();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_EQ(Image().GetPixels_ie24RGB(x1, y1), At(x1, y1));
    EXPECT_EQ(proc->GetUndoCount(), undos);

    ASSERT_TRUE(proc->SelCutToClip(true));
    EXPECT_EQ(proc->GetUndoCaptions(0), "SelCutToClip");
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            ASSERT_EQ(Image().GetPixels_ie24RGB(x, y), inside ? kBackRGB : At(x, y)) << x << "," << y;
        }
    // The cut pixels are on the clipboard, and undo brings them back.
    QImage cut = ClipboardPicture("image/png");
    ASSERT_EQ(cut.size(), QSize(x2 - x1 + 1, y2 - y1 + 1));
    EXPECT_EQ(cut.pixel(0, 0) & 0xFFFFFF, qRgb(At(x1, y1).r, At(x1, y1).g, At(x1, y1).b) & 0xFFFFFF);
    proc->Undo();
    EXPECT_EQ(Image().GetPixels_ie24RGB(x1, y1), At(x1, y1));

    // Without a selection a cut does nothing at all.
    view->DeSelect();
    EXPECT_FALSE(proc->SelCutToClip(true));
}

TEST_F(ClipboardTest, PointPasteKeepsToTheImage)
{
    Make(50, 50);
    TIEBitmap big(100, 100, ie24RGB);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            big.SetPixels_ie24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), 200});
    // Transparent left half, for the merge.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 50; ++x)
            big.SetAlpha(x, y, 0);
    TVivezUzProc source;
    source.SetAttachedIEBitmap(&big);

    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw);
        Paint(Image());
        source.CopyToClipboard(raw);
        proc->PointPasteFromClip(-10, -10, false);
        EXPECT_EQ(proc->GetUndoCaptions(0), "PointPasteFromClip -10,-10");
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 50; ++x)
                ASSERT_EQ(Image().GetPixels_ie24RGB(x, y), (TRGB{uint8_t(x + 10), uint8_t(y + 10), 200}))
                    << x << "," << y;
    }
    // Merged by alpha: where the pasted image is transparent the image stays.
    Paint(Image());
    Image().RemoveAlphaChannel();
    source.CopyToClipboard(true);
    proc->PointPasteFromClip(-40, 20, true);
    EXPECT_EQ(Image().GetPixels_ie24RGB(5, 25), At(5, 25));  // pasted (45, 5): transparent
    EXPECT_EQ(Image().GetPixels_ie24RGB(15, 25), (TRGB{55, 5, 200}));
    // Far outside: nothing lands, nothing breaks.
    proc->PointPasteFromClip(2147483600, -2147483600, false);
}

TEST_F(ClipboardTest, SelectionPastesStretchIntoTheBox)
{
    Make(40, 40);
    // A 2 x 2 picture of four colours, from another program.
    QImage four(2, 2, QImage::Format_RGB32);
    four.setPixel(0, 0, qRgb(255, 0, 0));
    four.setPixel(1, 0, qRgb(0, 255, 0));
    four.setPixel(0, 1, qRgb(0, 0, 255));
    four.setPixel(1, 1, qRgb(255, 255, 255));
    PutForeign("image/png", Encoded(four, "PNG"));

    SelectDiamond(10, 10, 30, 30);
    TIEMask* mask = view->SelectionMask();
    const int32_t x1 = mask->X1, y1 = mask->Y1, x2 = mask->X2, y2 = mask->Y2;
    proc->SelPasteFromClip();
    EXPECT_EQ(proc->GetUndoCaptions(0), "SelPasteFromClip");
    // Inside the mask the quadrant's colour; the box's corners outside the
    // mask keep the image.
    EXPECT_EQ(Image().GetPixels_ie24RGB(x1 + 6, (y1 + y2) / 2 - 1), (TRGB{0, 0, 255}));
    EXPECT_EQ(Image().GetPixels_ie24RGB(x2 - 6, (y1 + y2) / 2 + 1), (TRGB{255, 255, 255}));
    EXPECT_EQ(Image().GetPixels_ie24RGB(x1, y1), At(x1, y1));

    // The stretching form fills the whole box with a DIB.
    proc->SelPasteFromClipStretch();
    EXPECT_EQ(proc->GetUndoCaptions(0), "SelPasteFromClipStretch");
    EXPECT_EQ(Image().GetPixels_ie24RGB(x1, y1), (TRGB{0, 0, 255}));
    EXPECT_EQ(Image().GetPixels_ie24RGB(x2, y2), (TRGB{255, 255, 255}));
    EXPECT_EQ(Image().GetPixels_ie24RGB(x2 + 1, y2 + 1), At(x2 + 1, y2 + 1));

    // A raw block with alpha, merged: its transparent quadrant leaves the
    // image alone and is taken out of the view's selection.
    TIEBitmap quad(2, 2, ie24RGB);
    quad.Fill(0xFFFFFF);
    quad.SetAlpha(0, 0, 0);
    TVivezUzProc source;
    source.SetAttachedIEBitmap(&quad);
    source.CopyToClipboard(true);
    Paint(Image());
    view->DeSelect();
    view->Select(0, 0, 20, 20);
    const int32_t sx1 = mask->X1, sy1 = mask->Y1, sx2 = mask->X2, sy2 = mask->Y2;
    proc->SelPasteFromClip(true);
    EXPECT_EQ(Image().GetPixels_ie24RGB(sx1, sy1), At(sx1, sy1));
    EXPECT_FALSE(mask->IsPointInside(sx1, sy1));
    EXPECT_EQ(Image().GetPixels_ie24RGB(sx2, sy2), (TRGB{255, 255, 255}));
    EXPECT_TRUE(mask->IsPointInside(sx2, sy2));

    // Without a selection: the clipboard image replaces the whole image.
    view->DeSelect();
    proc->SelPasteFromClip();
    EXPECT_EQ(Image().GetWidth(), 2);
}

TEST_F(ClipboardTest, CropAndClearOfTheSelection)
{
    Make(30, 20);
    int finished = 0;
    proc->OnFinishWork = [&](TObject*) { ++finished; };

    // No selection: the image stays, with an undo entry and the finish event.
    proc->CropSel();
    EXPECT_EQ(Image().GetWidth(), 30);
    EXPECT_EQ(proc->GetUndoCaptions(0), "CropSel");
    EXPECT_EQ(finished, 1);

    // A rectangle of an opaque image: its box, no alpha channel.
    view->Select(5, 4, 15, 10);
    TIEMask* mask = view->SelectionMask();
    const int32_t x1 = mask->X1, y1 = mask->Y1, w = mask->X2 - mask->X1 + 1, h = mask->Y2 - mask->Y1 + 1;
    proc->CropSel();
    ASSERT_EQ(Image().GetWidth(), w);
    ASSERT_EQ(Image().GetHeight(), h);
    EXPECT_EQ(Image().GetPixels_ie24RGB(0, 0), At(x1, y1));
    EXPECT_EQ(Image().GetPixels_ie24RGB(w - 1, h - 1), At(x1 + w - 1, y1 + h - 1));
    EXPECT_FALSE(Image().GetHasAlphaChannel());
    proc->Undo();
    ASSERT_EQ(Image().GetWidth(), 30);

    // A diamond: corners in Background and transparent.
    view->DeSelect();
    SelectDiamond(2, 2, 18, 18);
    const int32_t dx = mask->X1, dy = mask->Y1, dw = mask->X2 - mask->X1 + 1;
    proc->ClearSel();
    EXPECT_EQ(proc->GetUndoCaptions(0), "ClearSel");
    EXPECT_EQ(Image().GetPixels_ie24RGB(dx + dw / 2, dy + dw / 2), kBackRGB);
    EXPECT_EQ(Image().GetPixels_ie24RGB(dx, dy), At(dx, dy));
    proc->Undo();
    proc->CropSel();
    ASSERT_EQ(Image().GetWidth(), dw);
    ASSERT_TRUE(Image().GetHasAlphaChannel());
    EXPECT_EQ(Image().GetAlpha(0, 0), 0);
    EXPECT_EQ(Image().GetPixels_ie24RGB(0, 0), kBackRGB);
    EXPECT_EQ(Image().GetAlpha(dw / 2, dw / 2), 255);
    EXPECT_EQ(Image().GetPixels_ie24RGB(dw / 2, dw / 2), At(dx + dw / 2, dy + dw / 2));

    proc->Clear();
    EXPECT_EQ(proc->GetUndoCaptions(0), "Clear");
    EXPECT_EQ(Image().GetPixels_ie24RGB(1, 1), kBackRGB);
    EXPECT_EQ(finished, 5);
}

}  // namespace
