/*
 * A frameless popup that shows one line of text in a stored font, ignores the mouse and does not
 * take focus when shown. SetText sizes the window from that font's metrics, and paintEvent draws a
 * raised edge and the text. Set the font before the text, because SetFont does not resize. The
 * window starts hidden for the owner to place and show.
 */
#include "imaging/view/ieutils_ui_hint.h"

#include <QPainter>

#include "platform/gui/GraphicsQt.h"

TIEHint::TIEHint(QWidget* Owner) : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    FFont.Color = clBlack;
    QPalette pal = palette();
    // The pale yellow background is painted by Qt through the palette because auto-fill is on.
    pal.setColor(QPalette::Window, QColor(255, 255, 224));
    setPalette(pal);
    setAutoFillBackground(true);
    hide();
}

TIEHint::~TIEHint() = default;

void TIEHint::SetFont(const TFont* Font)
{
    if (!Font)
        return;
    FFont.Assign(*Font);
    update();
}

void TIEHint::SetText(const std::string& Text)
{
    FText = Text;
    QFontMetrics fm(TFontToQFont(FFont));
    // The 4 extra pixels are 2 on each side: the one-pixel edge plus one of padding. That is why
    // the text is drawn at (2, 2).
    resize(fm.horizontalAdvance(QString::fromStdString(Text)) + 4, fm.height() + 4);
    update();
}

void TIEHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A raised outer edge: light top and left, dark bottom and right.
    int w = width(), h = height();
    p.setPen(TColorToQColor(clBtnHighlight));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(TColorToQColor(cl3DDkShadow));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    // The client area starts inside the one-pixel border.
    QFont f = TFontToQFont(FFont);
    p.setFont(f);
    p.setPen(TColorToQColor(FFont.Color));
    p.drawText(QPoint(2, 2 + QFontMetrics(f).ascent()), QString::fromStdString(FText));
}
