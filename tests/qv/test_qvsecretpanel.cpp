// The secret panel: scroll lengths and the end of a run, blank lines, the
// hidden children, restarts, a panel too small for text, the text styles,
// large fonts, a run on the timer's own thread, and its published
// properties.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include <algorithm>

#include "PublishedRoundTrip.h"
#include "platform/gui/Controls.h"
#include "platform/gui/GraphicsQt.h"
#include "qv/QvSecretPanel.h"
#include "qv/QvTimer.h"

using namespace qv;
using namespace QvCtrlTypes;

namespace {

// A 100-pixel-high text area: 106 high with the lowered bevel and the gaps.
struct TPanel {
    QWidget Form;
    TSecretPanel* Panel;
    QPushButton* Shown;
    QPushButton* Hidden;
    TPanel()
    {
        Panel = new TSecretPanel(&Form);
        Panel->setGeometry(0, 0, 200, 108);
        Panel->SetInterval(0);  // ticks come from the test
        Shown = new QPushButton("Shown", Panel);
        Hidden = new QPushButton("Hidden", Panel);
        Hidden->hide();
        Form.show();
    }
};

TEST(SecretPanel, ScrollLengthAndTheEndOfARun)
{
    TPanel p;
    int starts = 0, stops = 0;
    p.Panel->OnStartPlay = [&](QObject*) { starts++; };
    p.Panel->OnStopPlay = [&](QObject*) { stops++; };
    p.Panel->SetLines({"One", "Two", "Three"});
    p.Panel->Play();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(p.Panel->Timer()->Enabled());
    EXPECT_TRUE(p.Shown->isHidden());
    const int lh = p.Panel->LineHeight();
    EXPECT_EQ(p.Panel->TextRect(), Rect(4, 4, 196, 104));
    EXPECT_EQ(p.Panel->ScrollLength(), 100 + 3 * lh);
    // One pixel a tick; the tick after the last step stops the run.
    for (int i = 0; i < p.Panel->ScrollLength(); i++)
        p.Panel->TimerExpired();
    EXPECT_TRUE(p.Panel->Active());
    EXPECT_EQ(p.Panel->ScrollCount(), p.Panel->ScrollLength());
    p.Panel->TimerExpired();
    EXPECT_FALSE(p.Panel->Active());
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(p.Panel->Timer()->Enabled());
    // The children come back as the program had them.
    EXPECT_FALSE(p.Shown->isHidden());
    EXPECT_TRUE(p.Hidden->isHidden());
    // Cycled, the run starts over instead.
    p.Panel->SetCycled(true);
    p.Panel->Play();
    for (int i = 0; i <= p.Panel->ScrollLength(); i++)
        p.Panel->TimerExpired();
    EXPECT_TRUE(p.Panel->Active());
    EXPECT_EQ(p.Panel->ScrollCount(), 0);
}

TEST(SecretPanel, BlankLines)
{
    TPanel p;
    p.Panel->SetLines({"", "  ", "Alpha", "Beta", "", " "});
    p.Panel->Play();
    const int lh = p.Panel->LineHeight();
    // Leading blanks are skipped; trailing ones count toward the vertical run.
    EXPECT_EQ(p.Panel->FirstLine(), 2);
    EXPECT_EQ(p.Panel->ScrollLength(), 100 + 4 * lh);
    // Horizontally the two lines are centred without the trailing blanks.
    p.Panel->SetScrollDirection(sdHorizontal);
    const int h = 100 - 2 * lh;
    EXPECT_EQ(p.Panel->TextRect(), Rect(4, 4 + h / 2, 196, 104 - h / 2));
    TBitmap probe;
    QFontToTFont(p.Panel->font(), probe.Canvas()->Font);
    const int widest = std::max(probe.Canvas()->TextWidth("Alpha"), probe.Canvas()->TextWidth("Beta"));
    EXPECT_EQ(p.Panel->ScrollLength(), widest + 192);
}

TEST(SecretPanel, ChangingLinesRestarts)
{
    TPanel p;
    p.Panel->SetLines({"One"});
    p.Panel->Play();
    for (int i = 0; i < 20; i++)
        p.Panel->TimerExpired();
    EXPECT_EQ(p.Panel->ScrollCount(), 20);
    p.Panel->SetLines({"One", "Two"});
    EXPECT_EQ(p.Panel->ScrollCount(), 0);
    EXPECT_TRUE(p.Panel->Active());
}

TEST(SecretPanel, TooSmallForText)
{
    TPanel p;
    p.Panel->resize(8, 8);
    p.Panel->SetLines({"One"});
    p.Panel->Play();
    EXPECT_TRUE(p.Panel->TextRect().IsEmpty());
    EXPECT_TRUE(p.Panel->Timer()->Enabled());
    p.Panel->TimerExpired();
    TBitmap image;
    p.Panel->CopyMemoryImage(image);
    EXPECT_TRUE(image.Empty());
}

TEST(SecretPanel, TextStylesDrawAHighlightCopy)
{
    // On a black panel the black text cannot be seen: what shows is the
    // highlight copy, one pixel down and right (lowered) or up and left
    // (raised) of the text; with no style nothing shows.
    TPanel p;
    p.Panel->SetColor(clBlack);
    p.Panel->SetLines({"IIII"});
    auto lastLit = [&](TBevelCut Style, TPoint& Max) {
        p.Panel->Stop();
        p.Panel->SetTextStyle(Style);
        p.Panel->Play();
        for (int i = 0; i < 60; i++)
            p.Panel->TimerExpired();
        TBitmap image;
        p.Panel->CopyMemoryImage(image);
        int lit = 0;
        Max = TPoint{-1, -1};
        for (int y = 0; y < image.Height(); y++)
            for (int x = 0; x < image.Width(); x++)
                if (image.PixelColor(x, y) != clBlack) {
                    lit++;
                    Max = TPoint{std::max(Max.X, x), std::max(Max.Y, y)};
                }
        // The panel shows the image in its text area.
        TBitmap panel;
        p.Panel->PaintTo(panel);
        const TRect t = p.Panel->TextRect();
        for (int y = 0; y < image.Height(); y += 3)
            for (int x = 0; x < image.Width(); x += 3)
                EXPECT_EQ(panel.PixelColor(t.Left + x, t.Top + y), image.PixelColor(x, y));
        return lit;
    };
    TPoint none, lowered, raised;
    EXPECT_EQ(lastLit(bvNone, none), 0);
    EXPECT_GT(lastLit(bvLowered, lowered), 0);
    EXPECT_GT(lastLit(bvRaised, raised), 0);
    EXPECT_EQ(lowered.X - raised.X, 2);
    EXPECT_EQ(lowered.Y - raised.Y, 2);
}

TEST(SecretPanel, LargeFontsKeepTheirLineHeight)
{
    TPanel p;
    QFont f = p.Panel->font();
    f.setPixelSize(300);
    p.Panel->setFont(f);
    p.Panel->SetLines({"Big"});
    p.Panel->Play();
    EXPECT_GT(p.Panel->LineHeight(), 255);
    EXPECT_EQ(p.Panel->ScrollLength(), 100 + p.Panel->LineHeight());
}

TEST(SecretPanel, RunsOnTheTimerThread)
{
    // A short run on the timer's own thread ends on the user-interface thread.
    TPanel p;
    p.Panel->resize(60, 20);
    p.Panel->SetLines({"x"});
    bool stopped = false;
    p.Panel->OnStopPlay = [&](QObject*) {
        stopped = true;
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
    };
    p.Panel->SetInterval(1);
    p.Panel->Play();
    QElapsedTimer t;
    t.start();
    while (!stopped && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(stopped) << "the run did not end within 30 s";
    EXPECT_FALSE(p.Panel->Active());
    EXPECT_FALSE(p.Shown->isHidden());
}

TEST(SecretPanel, PublishedPropertiesRoundTrip)
{
    TForm source, target;
    source.setObjectName("FormS");
    target.setObjectName("FormS");
    auto* a = new TSecretPanel(&source);
    a->setObjectName("Panel1");
    auto* b = new TSecretPanel(&target);
    b->setObjectName("Panel1");
    a->SetAsyncDrawing(false);
    a->SetAlignment(QvCtrlTypes::taRightJustify);
    a->SetCycled(true);
    a->SetGlyphLayout(glGlyphBottom);
    TBitmap glyph;
    qvtest::PaintGlyphStrip(glyph);
    a->SetGlyph(&glyph);
    a->SetInterval(45);
    a->SetLines({"Made by", "", "the team"});
    a->SetScrollDirection(sdHorizontal);
    a->SetTextStyle(bvRaised);
    a->SetBevelInner(bvRaised);
    a->SetBevelOuter(bvNone);
    a->SetBevelWidth(2);
    a->SetBorderWidth(3);
    a->SetColor(clNavy);
    qvtest::TRoundTrip t;
    try {
        qvtest::WriteAndReadBack(&source, qvtest::OwnPropertyPaths(*a, QWidget::staticMetaObject, "Panel1"), &target,
                                 t);
    } catch (const std::exception& E) {
        FAIL() << E.what() << "\n" << t.Text;
    }
    EXPECT_NE(t.Text.find("ScrollDirection = sdHorizontal"), std::string::npos) << t.Text;
    EXPECT_NE(t.Text.find("Lines.Strings = (\r\n      'Made by'\r\n      ''\r\n      'the team')"), std::string::npos)
        << t.Text;
    const QMetaObject* m = a->metaObject();
    for (int i = QWidget::staticMetaObject.propertyCount(); i < m->propertyCount(); i++) {
        if (QByteArray(m->property(i).name()) != "Glyph") {
            EXPECT_EQ(a->property(m->property(i).name()), b->property(m->property(i).name())) << m->property(i).name();
        }
    }
    EXPECT_TRUE(qvtest::SamePicture(*b->Glyph(), glyph));
}

}  // namespace
