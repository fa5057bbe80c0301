// The QV label: shadow text, automatic size with shadows and margins, the
// embossed disabled look, layouts, and its published properties.
#include <gtest/gtest.h>

#include <QWidget>

#include "PublishedRoundTrip.h"
#include "platform/gui/Controls.h"
#include "platform/gui/DrawText.h"
#include "platform/gui/GraphicsQt.h"
#include "qv/QvLabel.h"

using namespace qv;
using namespace QvCtrlTypes;

namespace {

// With DT_CALCRECT the result is the union of the text and its shadow offset by the shadow size;
// e.g. spLeftTop with size 3 from (10,10) puts the shadow at (7,7), so Left and Top become 7 while
// Right and Bottom stay at the text's edge.
TEST(QvLabel, DrawShadowTextMeasuresTheUnion)
{
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(10, 10);
    TCanvas* c = b.Canvas();
    const TSize ext = c->TextExtent("Shadow");
    struct {
        TShadowPosition Pos;
        TRect Expected;
    } table[] = {
        {spLeftTop, {7, 7, 10 + ext.cx, 10 + ext.cy}},
        {spLeftBottom, {7, 10, 10 + ext.cx, 13 + ext.cy}},
        {spRightBottom, {10, 10, 13 + ext.cx, 13 + ext.cy}},
        {spRightTop, {10, 7, 13 + ext.cx, 10 + ext.cy}},
    };
    for (auto& t : table) {
        // Bottom equals Top, so the input rectangle has no height of its own.
        TRect r{10, 10, 200, 10};
        const int32_t h = DrawShadowText(c, "Shadow", -1, r, DT_CALCRECT, 3, clWhite, t.Pos);
        EXPECT_EQ(h, c->TextHeight("Wg") + 3) << t.Pos;
        EXPECT_EQ(r, t.Expected) << t.Pos;
    }
    TRect r{0, 0, 100, 0};
    // Empty text with no shadow still measures one line, the height of "Wg".
    EXPECT_EQ(DrawShadowText(c, "", -1, r, DT_CALCRECT | DT_SINGLELINE, 0, clWhite, spLeftTop), c->TextHeight("Wg"));
}

TEST(QvLabel, AutoSize)
{
    QWidget parent;
    auto* plain = new TQvLabel(&parent);
    plain->SetShadowSize(0);
    plain->SetCaption("Hello");
    auto* shadowed = new TQvLabel(&parent);
    shadowed->SetShadowPos(spRightBottom);
    shadowed->SetShadowSize(3);
    shadowed->SetCaption("Hello");
    // The shadow makes it 3 pixels wider and higher; no shadow adds nothing.
    EXPECT_EQ(shadowed->width(), plain->width() + 3);
    EXPECT_EQ(shadowed->height(), plain->height() + 3);
    TBitmap probe;
    QFontToTFont(plain->font(), probe.Canvas()->Font);
    // The label's font is copied into a probe canvas so the width is measured in the same font:
    // text width plus 2.
    EXPECT_EQ(plain->width(), probe.Canvas()->TextWidth("Hello") + 2);
    // An empty caption keeps one line's height.
    plain->SetCaption("");
    // An empty caption keeps the plain label's one-line height, i.e. the shadowed height less 3.
    EXPECT_EQ(plain->height(), shadowed->height() - 3);
    EXPECT_GT(plain->height(), 0);
    // Margins are never negative and widen the label.
    plain->SetCaption("Hello");
    const int w = plain->width();
    // A negative margin is stored as 0; margins of 4 and 6 then widen the label by 10.
    plain->SetLeftMargin(-5);
    EXPECT_EQ(plain->LeftMargin(), 0);
    plain->SetLeftMargin(4);
    plain->SetRightMargin(6);
    EXPECT_EQ(plain->width(), w + 10);
    // A right-aligned label grows to the left.
    auto* right = new TQvLabel(&parent);
    // Right-justified, the label keeps its right edge when the caption grows, so its x moves left
    // of 100.
    right->SetAlignment(QvCtrlTypes::taRightJustify);
    right->move(100, 0);
    right->SetCaption("Hi");
    const int edge = right->x() + right->width();
    right->SetCaption("Hello there");
    EXPECT_EQ(right->x() + right->width(), edge);
    EXPECT_LT(right->x(), 100);
    // Without the accelerator the "&" shows and is measured.
    auto* accel = new TQvLabel(&parent);
    accel->SetShadowSize(0);
    accel->SetCaption("&Name");
    EXPECT_EQ(accel->width(), probe.Canvas()->TextWidth("Name") + 2);
    // The caption is changed and set back so the size is recomputed with ShowAccelChar off, now
    // counting the "&".
    accel->SetShowAccelChar(false);
    accel->SetCaption("&Name ");
    accel->SetCaption("&Name");
    const int withAmpersand = probe.Canvas()->TextWidth("&Name") + 2;
    EXPECT_EQ(accel->width(), withAmpersand);
    // Without AutoSize the size stays.
    accel->SetAutoSize(false);
    accel->SetCaption("A much longer caption");
    EXPECT_EQ(accel->width(), withAmpersand);
}

// Pixels of Color in the label's back buffer.
int Count(const TBitmap& B, TColor Color)
{
    // Colours are compared after ColorToRGB, so system colours match the RGB values actually
    // painted.
    int n = 0;
    for (int y = 0; y < B.Height(); y++)
        for (int x = 0; x < B.Width(); x++)
            n += B.PixelColor(x, y) == ColorToRGB(Color);
    return n;
}

TEST(QvLabel, DisabledLookIsEmbossed)
{
    QWidget parent;
    auto* label = new TQvLabel(&parent);
    label->SetColor(clBlack);
    label->SetShadowSize(0);
    label->SetCaption("Embossed");
    label->PaintToBitmap();
    EXPECT_EQ(Count(label->DrawingBitmap(), clBtnHighlight), 0);
    EXPECT_GT(Count(label->DrawingBitmap(), clWindowText), 0);
    // Disabled: grey text over a one-pixel highlight shadow to the lower right.
    label->setEnabled(false);
    label->PaintToBitmap();
    const TBitmap& b = label->DrawingBitmap();
    EXPECT_GT(Count(b, clBtnHighlight), 0);
    EXPECT_GT(Count(b, clGrayText), 0);
    // Starting at 1 keeps x-1 and y-1 in range; each highlight pixel must have grey text just up
    // and to the left of it.
    for (int y = 1; y < b.Height(); y++)
        for (int x = 1; x < b.Width(); x++)
            if (b.PixelColor(x, y) == ColorToRGB(clBtnHighlight)) {
                ASSERT_EQ(b.PixelColor(x - 1, y - 1), ColorToRGB(clGrayText)) << x << "," << y;
            }
}

TEST(QvLabel, LayoutMovesTheTextDown)
{
    QWidget parent;
    auto* label = new TQvLabel(&parent);
    label->SetColor(clWhite);
    label->SetFontColor(clBlack);
    label->SetShadowSize(0);
    label->SetCaption("Text");
    label->SetAutoSize(false);
    label->resize(label->width(), 60);
    // Returns the first row holding any black pixel, or -1 when none is painted.
    auto firstInkRow = [&] {
        label->PaintToBitmap();
        const TBitmap& b = label->DrawingBitmap();
        for (int y = 0; y < b.Height(); y++)
            for (int x = 0; x < b.Width(); x++)
                if (b.PixelColor(x, y) == clBlack)
                    return y;
        return -1;
    };
    const int top = firstInkRow();
    TBitmap probe;
    QFontToTFont(label->font(), probe.Canvas()->Font);
    const int h = probe.Canvas()->TextHeight("Wg");
    // With 60 pixels of height and text h high, bottom layout moves the ink down by 60-h and
    // centre by (60-h)/2, e.g. 44 and 22 for h 16.
    label->SetLayout(tlBottom);
    EXPECT_EQ(firstInkRow(), top + 60 - h);
    label->SetLayout(tlCenter);
    EXPECT_EQ(firstInkRow(), top + (60 - h) / 2);
}

TEST(QvLabel, PublishedPropertiesRoundTrip)
{
    TForm source, target;
    source.setObjectName("FormL");
    target.setObjectName("FormL");
    auto* a = new TQvLabel(&source);
    a->setObjectName("Label1");
    auto* b = new TQvLabel(&target);
    b->setObjectName("Label1");
    // Every property is set away from its default, so one that is not written or not read back
    // shows up as a mismatch.
    a->SetCaption("&Name:");
    a->SetAlignment(QvCtrlTypes::taCenter);
    a->SetAutoSize(false);
    a->SetColor(clYellow);
    a->SetLayout(tlBottom);
    a->SetShadowColor(clRed);
    a->SetShadowSize(4);
    a->SetShadowPos(spRightTop);
    a->SetShowAccelChar(false);
    a->SetShowFocus(true);
    a->SetTransparent(true);
    a->SetWordWrap(true);
    qvtest::TRoundTrip t;
    try {
        qvtest::WriteAndReadBack(&source, qvtest::OwnPropertyPaths(*a, QWidget::staticMetaObject, "Label1"), &target,
                                 t);
    } catch (const std::exception& E) {
        FAIL() << E.what() << "\n" << t.Text;
    }
    // The text form is expected to name the enum value, not its number.
    EXPECT_NE(t.Text.find("ShadowPos = spRightTop"), std::string::npos) << t.Text;
    const QMetaObject* m = a->metaObject();
    // Only properties declared beyond QWidget's are compared, one by one.
    for (int i = QWidget::staticMetaObject.propertyCount(); i < m->propertyCount(); i++)
        EXPECT_EQ(a->property(m->property(i).name()), b->property(m->property(i).name())) << m->property(i).name();
}

}  // namespace
