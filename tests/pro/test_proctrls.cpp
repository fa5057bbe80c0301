// The Pro labels, buttons, list box, panel, border and picture control.
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/gui/Picture.h"
#include "pro/ProCtrls.h"

namespace {

// SetAngle keeps the angle in 0..359, so -90 reads back as 270, and 720, 360 and -720 all read
// back as 0. A fresh label per case means each AutoSize check starts from the default, which is
// on. Any non-zero result turns AutoSize off, while a zero result leaves it on.
TEST(ProLabel, AngleIsTakenModulo360AndStopsAutoSize)
{
    // Each pair is the value given to SetAngle and the value Angle is expected to return.
    const std::pair<int, int> cases[] = {{-90, 270}, {720, 0}, {359, 359}, {360, 0}, {-1, 359}, {-720, 0}};
    for (const auto& [set, read] : cases) {
        TProLabel l;
        l.SetAngle(set);
        EXPECT_EQ(l.Angle(), read) << set;
        EXPECT_EQ(l.AutoSize(), read == 0) << set;
    }
    // Only offsets that move the text right or down stop the automatic size.
    TProLabel l;
    l.SetOffsetX(-3);
    l.SetOffsetY(-3);
    EXPECT_TRUE(l.AutoSize());
    // Both offsets were -3 and left AutoSize on; a positive Y of 2 is enough to clear it, whatever
    // X holds.
    l.SetOffsetY(2);
    EXPECT_FALSE(l.AutoSize());
}

// Each preset is applied after ssThickShadow and a red highlight, so every expected value has to
// come from the preset itself, including both colours going back to clBtnHighlight and
// clBtnShadow. Face marks the two presets whose font colour becomes clBtnFace instead of
// clWindowText.
TEST(ProLabel, PresetsSetTheirValuesAndAHandChangeMakesThemCustom)
{
    struct {
        TShadowStyle Style;
        TDirection HighlightDirection;
        int HighlightDepth;
        TDirection ShadowDirection;
        int ShadowDepth, ShadowSize;
        bool Face;
    } const presets[] = {
        {ssRaised, drUpLeft, 1, drNone, 0, 0, false},
        {ssRaisedColor, drUpLeft, 1, drDownRight, 1, 1, true},
        {ssRaisedShadow, drUpLeft, 1, drDownRight, 1, 1, false},
        {ssRaisedThickShadow, drUpLeft, 1, drDownRight, 1, 4, false},
        {ssRecessed, drDownRight, 1, drNone, 0, 0, false},
        {ssRecessedColor, drDownRight, 1, drUpLeft, 1, 1, true},
        {ssRecessedShadow, drDownRight, 1, drUpLeft, 1, 1, false},
        {ssShadow, drNone, 0, drDownRight, 2, 1, false},
        {ssThickShadow, drNone, 0, drDownRight, 1, 4, false},
        {ssNone, drNone, 0, drNone, 0, 0, false},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.Style);
        TProLabel l;
        l.SetShadowStyle(ssThickShadow);
        l.SetHighlightColor(clRed);
        l.SetShadowStyle(p.Style);
        EXPECT_EQ(l.ShadowStyle(), p.Style);
        EXPECT_EQ(l.HighlightDirection(), p.HighlightDirection);
        EXPECT_EQ(l.HighlightDepth(), p.HighlightDepth);
        EXPECT_EQ(l.ShadowDirection(), p.ShadowDirection);
        EXPECT_EQ(l.ShadowDepth(), p.ShadowDepth);
        EXPECT_EQ(l.ShadowSize(), p.ShadowSize);
        EXPECT_EQ(l.HighlightColor(), clBtnHighlight);
        EXPECT_EQ(l.ShadowColor(), clBtnShadow);
        EXPECT_EQ(l.FontColor(), p.Face ? clBtnFace : clWindowText);
    }
    // Changing a single field by hand turns the style into ssCustom. Setting ssRaised again
    // restores its values, such as shadow depth 0. Depths above the limit are cut, so 5000 reads
    // back as MaxShadowDepth.
    TProLabel l;
    l.SetShadowStyle(ssRaised);
    l.SetShadowDepth(3);
    EXPECT_EQ(l.ShadowStyle(), ssCustom);
    l.SetShadowStyle(ssRaised);
    EXPECT_EQ(l.ShadowDepth(), 0);
    EXPECT_EQ(l.HighlightDirection(), drUpLeft);
    l.SetShadowDepth(5000);
    EXPECT_EQ(l.ShadowDepth(), MaxShadowDepth);
}

// RotatedTextBox returns the bounding box of a rotated 100 x 20 text and where the text origin
// lands inside it. At 30 degrees the width is 100·cos30 + 20·sin30 = 96.6, shown as 97. The height
// is 100·sin30 + 20·cos30 = 67.3, shown as 67. The origin sits at y = 100·sin30 = 50. The expected
// values agree with rounding to the nearest pixel.
TEST(ProLabel, RotatedBoxByQuadrant)
{
    // A 100 x 20 text.
    struct {
        int Angle, Width, Height, X, Y;
    } const cases[] = {
        {0, 100, 20, 0, 0},    {30, 97, 67, 0, 50},    {90, 20, 100, 0, 100},  {135, 85, 85, 71, 85},
        {180, 100, 20, 100, 20}, {225, 85, 85, 85, 14}, {270, 20, 100, 20, 0}, {300, 67, 97, 17, 0},
    };
    for (const auto& c : cases) {
        const TRotatedText t = RotatedTextBox(c.Angle, 100, 20);
        EXPECT_EQ(t.Width, c.Width) << c.Angle;
        EXPECT_EQ(t.Height, c.Height) << c.Angle;
        EXPECT_EQ(t.OriginX, c.X) << c.Angle;
        EXPECT_EQ(t.OriginY, c.Y) << c.Angle;
    }
}

// A 40-pixel font in a 10-pixel-high label gives a text rectangle taller than the label. vaTop
// pins its top at 0. vaCenter uses (10 - h) / 2, which is negative, so the text overflows evenly
// above and below. vaBottom puts the top at 10 - h. OffsetX then moves the rectangle right by 4.
TEST(ProLabel, VerticalAlignmentCentresATallTextAcrossBothEdges)
{
    TProLabel l;
    // AutoSize is off so the resize to 100 x 10 holds despite the large font.
    l.SetAutoSize(false);
    QFont f = l.font();
    f.setPixelSize(40);
    l.setFont(f);
    l.SetCaption("Xy");
    l.resize(100, 10);
    const QRect label(0, 0, 100, 10);
    l.SetVerticalAlignment(vaTop);
    EXPECT_EQ(l.TextRect(label).top(), 0);
    l.SetVerticalAlignment(vaCenter);
    const QRect centred = l.TextRect(label);
    EXPECT_GT(centred.height(), 10);
    EXPECT_LT(centred.top(), 0);
    EXPECT_GT(centred.bottom(), 9);
    EXPECT_EQ(centred.top(), (10 - centred.height()) / 2);
    l.SetVerticalAlignment(vaBottom);
    EXPECT_EQ(l.TextRect(label).top(), 10 - centred.height());
    l.SetOffsetX(4);
    EXPECT_EQ(l.TextRect(label).left(), 4);
}

// The composite starts 250 wide with the caption "LabelEdit:". With AutoSize on, SetBounds keeps
// the width of 300 but forces the height to the edit's size hint. With the label on the left, a
// 100-wide label plus a gap of 5 puts the edit at x 105, 300 - 105 = 195 wide.
TEST(ProLabelEdit, AutoSizeTakesTheEditsHeightAndLabelHeightOnlyCountsOnTop)
{
    TProLabelEdit e;
    EXPECT_EQ(e.Caption(), "LabelEdit:");
    EXPECT_EQ(e.width(), 250);
    const int editHeight = e.Edit()->sizeHint().height();
    e.SetBounds(0, 0, 300, 80);
    EXPECT_EQ(e.height(), editHeight);
    e.SetGap(5);
    EXPECT_EQ(e.Edit()->geometry(), QRect(105, 0, 195, editHeight));
    EXPECT_EQ(e.Label()->geometry(), QRect(0, 0, 100, editHeight));

    // While the label sits beside the edit its height follows the control's, so the 50 is ignored.
    // Once it moves on top, it takes its own height: 21 right after the switch, then 50 as set. In
    // that position it spans the full width of 300.
    e.SetLabelHeight(50);
    EXPECT_EQ(e.LabelHeight(), e.height());
    e.SetLabelPosition(lpTop);
    EXPECT_EQ(e.LabelHeight(), 21);
    e.SetLabelHeight(50);
    EXPECT_EQ(e.LabelHeight(), 50);
    EXPECT_EQ(e.LabelWidth(), 300);

    // With AutoSize off, the height of 80 given to SetBounds is kept.
    e.SetAutoSize(false);
    e.SetBounds(0, 0, 300, 80);
    EXPECT_EQ(e.height(), 80);
}

// The label reads its time from the injected lambda, so advancing now steers every caption without
// real waiting. The interval defaults to 1000 and the timer is already running after construction.
TEST(ProClockLabel, ShowsTheClocksTimeAndKeepsTheLastOneWhileDisabled)
{
    TDateTime now = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0);
    TProClockLabel l(nullptr, [&] { return now; });
    EXPECT_EQ(l.Interval(), 1000u);
    EXPECT_TRUE(l.Timer()->isActive());
    l.SetFormat("yyyy-mm-dd hh:nn:ss");
    EXPECT_EQ(l.Caption(), "2024-02-29 13:05:09");
    int ticks = 0;
    // OnTimer is called once per TimerTick, alongside the caption refresh to 13:05:10.
    l.OnTimer = [&](QObject*) { ticks++; };
    now += EncodeTime(0, 0, 1, 0);
    l.TimerTick();
    EXPECT_EQ(l.Caption(), "2024-02-29 13:05:10");
    EXPECT_EQ(ticks, 1);

    // Disabling stops the timer, so the minute added afterwards does not reach the caption, which
    // stays at 13:05:10.
    l.SetEnabled(false);
    now += EncodeTime(0, 1, 0, 0);
    EXPECT_FALSE(l.Timer()->isActive());
    EXPECT_EQ(l.Caption(), "2024-02-29 13:05:10");
    l.SetEnabled(true);
    EXPECT_TRUE(l.Timer()->isActive());
    // "c" is the short date and the long time.
    l.SetFormat("c");
    // After re-enabling, the caption shows 13:06:10, picking up the minute added while disabled.
    // Only the ending is compared, so the short-date part is not pinned down.
    EXPECT_TRUE(l.Caption().endsWith(" 13:06:10")) << l.Caption().toStdString();
}

// A stock kind sets the caption, Default, Cancel and ModalResult together. A caption that comes
// from the kind is not stored on its own (IsCaptionStored is false), while the kind is.
TEST(ProButton, KindSetsCaptionRolesAndResult)
{
    TProButton b;
    b.SetKind(pbkYesRus);
    EXPECT_EQ(b.Caption(), "&Да");
    EXPECT_TRUE(b.Default());
    EXPECT_FALSE(b.Cancel());
    EXPECT_EQ(b.ModalResult(), 6);
    EXPECT_FALSE(b.IsCaptionStored());
    EXPECT_TRUE(b.IsKindStored());
    b.SetKind(pbkNoGer);
    EXPECT_EQ(b.Caption(), "&Nein");
    EXPECT_FALSE(b.Default());
    EXPECT_TRUE(b.Cancel());
    EXPECT_EQ(b.ModalResult(), 7);
    // Custom leaves everything as it was.
    b.SetKind(pbkCustom);
    EXPECT_EQ(b.Caption(), "&Nein");
    EXPECT_EQ(b.ModalResult(), 7);

    // Changing Default by hand makes an OK button pbkCustom but keeps its "OK" caption. A caption
    // typed after choosing a kind counts as stored.
    TProButton ok;
    ok.SetKind(pbkOk);
    ok.SetDefault(false);
    EXPECT_EQ(ok.Kind(), pbkCustom);
    EXPECT_EQ(ok.Caption(), "OK");
    EXPECT_TRUE(ok.IsCustom());
    ok.SetKind(pbkRetry);
    ok.SetCaption("Again");
    EXPECT_TRUE(ok.IsCaptionStored());
}

// A close kind closes its parent form and does not reach OnClick, so clicks stays 0.
TEST(ProButton, CloseAndHelpKindsAndTheOrdinaryClick)
{
    TForm form;
    form.show();
    auto* close = new TProButton(&form);
    close->SetKind(pbkCloseGer);
    int clicks = 0;
    close->OnClick = [&](QObject*) { clicks++; };
    close->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(clicks, 0);

    // Help without a help context anywhere is an ordinary click.
    int helped = 0;
    // ApplicationHelpContext is a global hook. It is cleared again below so later tests do not
    // call into this lambda.
    ApplicationHelpContext = [&](int Context) { helped = Context; };
    auto* help = new TProButton(&form);
    help->SetKind(pbkHelp);
    help->OnClick = [&](QObject*) { clicks++; };
    help->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(helped, 0);
    // The nearest context, the form's here, shows help instead.
    form.setProperty("HelpContext", 42);
    help->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(helped, 42);
    // A context on the button itself wins over the form's 42.
    help->SetHelpContext(7);
    help->click();
    EXPECT_EQ(helped, 7);
    ApplicationHelpContext = nullptr;

    // Other kinds hand their result to the form.
    form.setProperty("ModalResult", 0);
    // Yes is expected to write 6 into the form's ModalResult property.
    auto* yes = new TProButton(&form);
    yes->SetKind(pbkYes);
    yes->click();
    EXPECT_EQ(form.property("ModalResult").toInt(), 6);
}

// A press starts the repeat timer with a first delay of 400 ms. Each expiry clicks once and drops
// the interval to 100 ms. The release adds the ordinary click, so three repeats plus the release
// make 4, and it also stops the timer.
TEST(ProSpeedButton, RepeatsAfterTheFirstDelayAndClicksOnRelease)
{
    TProSpeedButton b;
    b.resize(20, 20);
    b.show();
    b.SetRepeatEnabled(true);
    int clicks = 0;
    b.OnClick = [&](QObject*) { clicks++; };
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, b.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &press);
    ASSERT_TRUE(b.RepeatTimer());
    EXPECT_TRUE(b.RepeatTimer()->isActive());
    EXPECT_EQ(b.RepeatTimer()->interval(), 400);
    // Ticks at 400, 500 and 600 ms.
    for (int i = 0; i < 3; i++) {
        // TimerExpired is called directly so the count does not depend on real time passing.
        b.TimerExpired();
        EXPECT_EQ(b.RepeatTimer()->interval(), 100);
    }
    EXPECT_EQ(clicks, 3);
    QMouseEvent release(QEvent::MouseButtonRelease, at, b.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&b, &release);
    EXPECT_EQ(clicks, 4);
    EXPECT_FALSE(b.RepeatTimer()->isActive());
    // A tick that arrives after the release clicks nothing.
    b.TimerExpired();
    EXPECT_EQ(clicks, 4);
}

// The extent is the widest item's width plus HorzScrollExtent. It is recomputed after takeItem,
// insertItem and clear. With AutoHorzScroll off, or with no items left, only the extra 10 remains.
TEST(ProListBox, HorizontalRangeFollowsTheWidestItem)
{
    TProListBox l;
    l.addItems({"a", "a rather wide item", "bb"});
    const int widest = l.ItemWidth("a rather wide item");
    EXPECT_EQ(l.HorizontalExtent(), widest);
    l.SetHorzScrollExtent(10);
    EXPECT_EQ(l.HorizontalExtent(), widest + 10);
    delete l.takeItem(1);
    EXPECT_EQ(l.HorizontalExtent(), l.ItemWidth("bb") + 10);
    l.insertItem(0, "longer than bb");
    EXPECT_EQ(l.HorizontalExtent(), l.ItemWidth("longer than bb") + 10);
    l.SetAutoHorzScroll(false);
    EXPECT_EQ(l.HorizontalExtent(), 10);
    l.SetAutoHorzScroll(true);
    l.clear();
    EXPECT_EQ(l.HorizontalExtent(), 10);
    // The range is a 16-bit value.
    l.SetHorzScrollExtent(0x10005);
    // 0x10005 keeps only its low 16 bits, giving 5; the list is empty, so no item width is added.
    EXPECT_EQ(l.HorizontalExtent(), 5);
}

// Reads one pixel through the canvas so the drawing tests can compare colours.
TColor At(TBitmap& B, int X, int Y)
{
    return B.Canvas()->Pixels(X, Y);
}

// Frame3DSides draws lines of the given width on the chosen sides: the first colour on top and
// left, the second on right and bottom. It shrinks the rectangle by that width on each side it
// draws. With sdTop and width 2, only rows 0 and 1 turn red, and Top moves from 0 to 2.
TEST(Frame3DSides, DrawsOnlyTheChosenSides)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(10, 10);
    TRect r{0, 0, 10, 10};
    Frame3DSides(b.Canvas(), r, sdTop, clRed, clBlue, 2);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 10);
    // Every pixel below row 2 keeps the white the fresh bitmap starts with.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(At(b, x, y), y < 2 ? clRed : clWhite) << x << "," << y;

    b.Canvas()->Brush.Color = clWhite;
    b.Canvas()->FillRect(TRect{0, 0, 10, 10});
    r = {0, 0, 10, 10};
    Frame3DSides(b.Canvas(), r, AllSides, clRed, clBlue, 1);
    EXPECT_EQ(At(b, 0, 0), clRed);
    EXPECT_EQ(At(b, 0, 5), clRed);
    EXPECT_EQ(At(b, 9, 0), clBlue);  // the right line is drawn after the top one
    EXPECT_EQ(At(b, 0, 9), clBlue);
    EXPECT_EQ(At(b, 5, 9), clBlue);
    // With width 1 the pixel one step inside the corner is untouched.
    EXPECT_EQ(At(b, 1, 1), clWhite);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Bottom, 9);

    // A width of 0 draws nothing and leaves the rectangle unchanged, so the red left line from the
    // previous call is still there.
    r = {0, 0, 10, 10};
    Frame3DSides(b.Canvas(), r, AllSides, clGreen, clGreen, 0);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(At(b, 0, 5), clRed);
}

// With the bevel limited to the top, row 0 shows the highlight line and row 1 the 1-pixel red
// border, while the left, right and bottom edges keep the face colour. AlignRect is still inset by
// 2 on every side: 20 - 4 = 16 wide and 12 - 4 = 8 high.
TEST(ProPanel, BevelSidesLimitBevelAndBorder)
{
    TProPanel p;
    p.resize(20, 12);
    p.SetBevelSides(sdTop);
    p.SetBorderWidth(1);
    p.SetBorderColor(clRed);
    TBitmap b;
    p.PaintFrame(b);
    const TColor face = ColorToRGB(clBtnFace), light = ColorToRGB(clBtnHighlight);
    EXPECT_EQ(At(b, 5, 0), light);
    EXPECT_EQ(At(b, 5, 1), clRed);
    EXPECT_EQ(At(b, 0, 5), face);
    EXPECT_EQ(At(b, 19, 5), face);
    EXPECT_EQ(At(b, 5, 11), face);
    EXPECT_EQ(p.AlignRect(), QRect(2, 2, 16, 8));
}

// A new border is 50 x 50. With BevelCtl3D on, BevelWidth is held at 2 whatever is set, so 5 reads
// back as 2. With it off, 5 is kept.
TEST(ProBorder, TwoLineBevelsIgnoreBevelWidth)
{
    TProBorder border;
    EXPECT_EQ(border.size(), QSize(50, 50));
    border.resize(10, 10);
    border.SetBevelCtl3D(true);
    border.SetBevelWidth(5);
    EXPECT_EQ(border.BevelWidth(), 2);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(10, 10);
    border.PaintFrame(b);
    // Lowered: shadow over dark text on top, light under highlight at the bottom.
    EXPECT_EQ(At(b, 5, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(At(b, 5, 1), ColorToRGB(clBtnText));
    // The third row lies inside the two-line bevel and stays white.
    EXPECT_EQ(At(b, 5, 2), clWhite);
    EXPECT_EQ(At(b, 5, 9), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(At(b, 5, 8), ColorToRGB(cl3DLight));
    border.SetBevelCtl3D(false);
    border.SetBevelWidth(5);
    EXPECT_EQ(border.BevelWidth(), 5);
}

// A graphic that is no bitmap, of any size.
class TFakeIcon : public TGraphic {
public:
    TFakeIcon(int32_t W, int32_t H) : FW(W), FH(H) {}
    // Counts Draw calls so the tiling test can check how many tiles were painted.
    int Draws = 0;
    // Fills the whole rectangle it is given with red, so painted tiles show up in the target's
    // pixels.
    void Draw(TCanvas* Canvas, const TRect& Rect) override
    {
        Draws++;
        Canvas->Brush.Color = clRed;
        Canvas->FillRect(Rect);
    }
    // Reports empty when either side is zero, which is the case the image test's last loop uses.
    bool GetEmpty() const override { return FW == 0 || FH == 0; }
    int32_t GetWidth() const override { return FW; }
    int32_t GetHeight() const override { return FH; }
    void SetWidth(int32_t Value) override { FW = Value; }
    void SetHeight(int32_t Value) override { FH = Value; }
    // The stream and clipboard members do nothing; only drawing and size matter to these tests.
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    void LoadFromClipboardFormat(uint32_t, const std::vector<uint8_t>&, HPALETTE) override {}
    void SaveToClipboardFormat(uint32_t&, std::vector<uint8_t>&, HPALETTE&) override {}

private:
    int32_t FW, FH;
};

// An 80 x 60 picture centred in a 50 x 50 control lands at ((50-80)/2, (50-60)/2) = (-15, -5),
// reaching 65, 55. Stretch overrides centring and fills 0, 0, 50, 50. AutoSize then grows the
// control to the picture's 80 x 60.
TEST(ProImage, PlacesTilesAndRefusesACanvasOfAnotherKind)
{
    TProImage image;
    image.resize(50, 50);
    image.Picture()->Bitmap()->SetSize(80, 60);
    image.SetCenter(true);
    EXPECT_EQ(image.DestRect(), (TRect{-15, -5, 65, 55}));
    image.SetStretch(true);
    EXPECT_EQ(image.DestRect(), (TRect{0, 0, 50, 50}));
    EXPECT_TRUE(image.Opaque());
    image.SetAutoSize(true);
    EXPECT_EQ(image.size(), QSize(80, 60));
    EXPECT_NE(image.GetCanvas(), nullptr);

    // Tiles of 20 x 20 over 50 x 50: three by three.
    TProImage tiled;
    tiled.resize(50, 50);
    auto icon = std::make_unique<TFakeIcon>(20, 20);
    TFakeIcon* raw = icon.get();
    tiled.Picture()->SetGraphic(std::move(icon));
    tiled.SetTiled(true);
    TBitmap target;
    target.SetSize(50, 50);
    // 50 / 20 = 2.5, so three tiles per row and per column are needed. The last, partial tile
    // reaches pixel 49, 49, and Draw runs 3 x 3 = 9 times.
    tiled.PaintTo(target.Canvas());
    EXPECT_EQ(raw->Draws, 9);
    EXPECT_EQ(At(target, 49, 49), clRed);
    // GetCanvas on a picture holding a graphic that is not a bitmap throws EInvalidOperation with
    // exactly this message.
    try {
        tiled.GetCanvas();
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& E) {
        EXPECT_STREQ(E.what(), "Can only modify an image if it contains a bitmap");
    }

    // A graphic of no width or height draws nothing (and ends).
    for (const auto& [w, h] : {std::pair{0, 20}, std::pair{20, 0}}) {
        auto empty = std::make_unique<TFakeIcon>(w, h);
        TFakeIcon* e = empty.get();
        tiled.Picture()->SetGraphic(std::move(empty));
        // The target is repainted white first so that any drawing would show at 10, 10.
        target.Canvas()->Brush.Color = clWhite;
        target.Canvas()->FillRect(TRect{0, 0, 50, 50});
        tiled.PaintTo(target.Canvas());
        EXPECT_EQ(e->Draws, 0);
        EXPECT_EQ(At(target, 10, 10), clWhite);
    }

    // An empty picture gets a bitmap of the control's size for its canvas.
    TProImage blank;
    // GetCanvas on an empty picture creates a bitmap taking the control's 30 x 20.
    blank.resize(30, 20);
    ASSERT_NE(blank.GetCanvas(), nullptr);
    EXPECT_EQ(blank.Picture()->Width(), 30);
    EXPECT_EQ(blank.Picture()->Height(), 20);
}

}  // namespace

namespace {

// The panel, label edit and image all derive from TMouseNotify. Enter and leave while enabled call
// each handler once with the control as Sender. The same events after setEnabled(false) add
// nothing, so both counts stay 1.
TEST(ProControls, MouseEnterAndLeaveCountOnlyWhileEnabled)
{
    TProPanel panel;
    TProLabelEdit edit;
    TProImage image;
    for (TMouseNotify<QWidget>* c : std::initializer_list<TMouseNotify<QWidget>*>{&panel, &edit, &image}) {
        SCOPED_TRACE(c->metaObject()->className());
        int entered = 0, left = 0;
        // Sender == c adds 1 only when the handler is given the control itself.
        c->OnMouseEnter = [&](QObject* Sender) { entered += Sender == c; };
        c->OnMouseLeave = [&](QObject* Sender) { left += Sender == c; };
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c, &enter);
        QApplication::sendEvent(c, &leave);
        c->setEnabled(false);
        QApplication::sendEvent(c, &enter);
        QApplication::sendEvent(c, &leave);
        EXPECT_EQ(entered, 1);
        EXPECT_EQ(left, 1);
    }
}

}  // namespace
