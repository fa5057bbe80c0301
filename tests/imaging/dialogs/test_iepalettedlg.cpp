// The palette dialog offscreen: cells drawn, hover, click to pick, cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "imaging/dialogs/iepalettedlg.h"

namespace {

// Only a press reports its button as held; a move or a release reports no buttons held. The global
// position is mapped from the widget-local point.
void Send(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButton Button = Qt::NoButton)
{
    const Qt::MouseButtons held = Type == QEvent::MouseButtonPress ? Qt::MouseButtons(Button) : Qt::NoButton;
    QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Button, held, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

// A click is a press and a release at the same point.
void Click(QWidget* W, QPoint At)
{
    Send(W, QEvent::MouseButtonPress, At, Qt::LeftButton);
    Send(W, QEvent::MouseButtonRelease, At, Qt::LeftButton);
}

// Runs Execute with Steps done inside its modal loop.
bool ExecuteWith(TVivezUzPaletteDialog& Dlg, std::function<void()> Steps)
{
    // The zero-delay timer fires once Execute's modal loop is running, so Steps act on the open
    // dialog. The timer is tied to Dlg.
    QTimer::singleShot(0, &Dlg, [Steps] { Steps(); });
    return Dlg.Execute();
}

// The cases fit column (X-1)/16 and row (Y-1)/16 with 32 cells per row, truncation taking (0-1)/16
// to 0. So (16,16) stays 0, (17,1) is 1, (513,1) gives 32, and (33,33) gives 2*32+2 = 66.
TEST(PaletteDialog, IndexFromPointTruncatesTowardZero)
{
    struct Case {
        int X, Y, Index;
    };
    const Case cases[] = {
        {0, 0, 0},   {1, 1, 0},   {16, 16, 0},  {17, 1, 1},  {1, 17, 32},
        {511, 1, 31}, {513, 1, 32}, {1, 129, 256}, {33, 33, 66},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVivezUzPaletteDialog::IndexAt(c.X, c.Y), c.Index) << c.X << "," << c.Y;
}

TEST(PaletteDialog, FormAsBuilt)
{
    TVivezUzPaletteDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Palette");
    EXPECT_EQ(dlg.size(), QSize(520, 199));
    EXPECT_EQ(dlg.CancelButton->text(), "&Cancel");
    EXPECT_EQ(dlg.CancelButton->pos(), QPoint(4, 136));
    // HoverIndex starts at -1, meaning no cell is hovered.
    EXPECT_EQ(dlg.HoverIndex, -1);
}

TEST(PaletteDialog, TwoColoursDrawnHoveredAndPicked)
{
    const TRGB palette[2] = {{255, 0, 0}, {0, 0, 255}};  // blue, then red (b, g, r)
    TVivezUzPaletteDialog dlg;
    dlg.SetPalette(palette, 2);
    dlg.show();
    const QImage shot = dlg.grab().toImage();
    // Cell 0 centres at (8,8) and cell 1 at (24,8). The third cell's place is drawn in neither
    // colour.
    EXPECT_EQ(shot.pixelColor(8, 8), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(24, 8), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::white)) << "outline white while not hovered";
    const QColor empty = shot.pixelColor(40, 8);
    EXPECT_NE(empty, QColor(0, 0, 255));
    EXPECT_NE(empty, QColor(255, 0, 0));

    const bool ok = ExecuteWith(dlg, [&] {
        Send(&dlg, QEvent::MouseMove, {20, 5});
        EXPECT_EQ(dlg.HoverIndex, 1);
        EXPECT_EQ(dlg.grab().toImage().pixelColor(17, 1), QColor(Qt::black)) << "hovered cell outlined black";
        // (200,60) lies beyond the two colours, so the hover stays on cell 1, and a click there
        // picks the hovered colour and accepts.
        Send(&dlg, QEvent::MouseMove, {200, 60});  // no colour there
        EXPECT_EQ(dlg.HoverIndex, 1);
        Click(&dlg, {200, 60});
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(dlg.SelectedColor, 255) << "red in the low byte";
}

TEST(PaletteDialog, ClickBeforeAnyHoverDoesNothing)
{
    const TRGB palette[1] = {{0, 255, 0}};
    TVivezUzPaletteDialog dlg;
    dlg.SetPalette(palette, 1);
    dlg.SelectedColor = 0x123456;
    bool stillOpen = false;
    const bool ok = ExecuteWith(dlg, [&] {
        // With HoverIndex still -1, a click leaves the dialog open and the colour untouched, so
        // only Cancel ends it.
        Click(&dlg, {300, 100});
        stillOpen = dlg.isVisible();
        dlg.CancelButton->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(ok);
    EXPECT_EQ(dlg.SelectedColor, 0x123456);
}

TEST(PaletteDialog, EscapeCancelsAndKeepsTheColour)
{
    const TRGB palette[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    TVivezUzPaletteDialog dlg;
    dlg.SetPalette(palette, 3);
    dlg.SelectedColor = 77;
    const bool ok = ExecuteWith(dlg, [&] {
        // (40,4) lies in cell 2, which stays hovered after Escape rejects the dialog.
        Send(&dlg, QEvent::MouseMove, {40, 4});
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(dlg.HoverIndex, 2);
    EXPECT_EQ(dlg.SelectedColor, 77);
}

}  // namespace
