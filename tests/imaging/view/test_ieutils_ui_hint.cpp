// The hint window.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPalette>

#include "imaging/view/ieutils_ui_hint.h"
#include "platform/gui/GraphicsQt.h"

// The hint starts hidden and lets mouse events pass through. SetFont(nullptr) keeps the font set
// before it. The window sizes to the text's advance and line height plus 4 pixels each way, and
// its window colour is 255, 255, 224.
TEST(IEUtilsUI, HintWindowSizesToItsText)
{
    TIEHint hint;
    EXPECT_FALSE(hint.isVisible());
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents));
    TFont big;
    big.SetSize(20);
    hint.SetFont(&big);
    hint.SetFont(nullptr);
    EXPECT_EQ(hint.HintFont().Height, big.Height);
    hint.SetText("Some hint");
    QFontMetrics fm(TFontToQFont(big));
    EXPECT_EQ(hint.width(), fm.horizontalAdvance("Some hint") + 4);
    EXPECT_EQ(hint.height(), fm.height() + 4);
    EXPECT_EQ(hint.palette().color(QPalette::Window), QColor(255, 255, 224));
    QImage shot = hint.grab().toImage();  // paints without trouble
    EXPECT_EQ(shot.width(), hint.width());
}
