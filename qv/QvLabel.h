// The QV label: a window-less label whose caption has a drop shadow in one
// of four diagonal directions, an embossed disabled look, a focus rectangle
// while its focus control has the focus, margins, and mouse enter and leave
// events; and the two-pass shadow text drawing it uses.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Graphics.h"
#include "qv/QvCtrlTypes.h"

namespace qv {

using QvCtrlTypes::TShadowPosition;
using QvCtrlTypes::TTextLayout;

// Draws Text in ShadowColor into R moved ShadowSize pixels toward
// ShadowPos, then in the canvas's font colour into R. R becomes the union
// of the two rectangles (with DT_CALCRECT the measured size with the
// shadow). Returns the shadow pass's height plus ShadowSize (0 for none).
int32_t DrawShadowText(TCanvas* Canvas, const std::string& Text, int32_t Len, TRect& R, uint32_t Format,
                       uint8_t ShadowSize, TColor ShadowColor, TShadowPosition ShadowPos);

class TQvCustomLabel : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TQvCustomLabel")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QvCtrlTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(QWidget* FocusControl READ FocusControl WRITE SetFocusControl)
    Q_PROPERTY(QvCtrlTypes::TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(TColor ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(int ShadowSize READ ShadowSize WRITE SetShadowSize)
    Q_PROPERTY(QvCtrlTypes::TShadowPosition ShadowPos READ ShadowPos WRITE SetShadowPos)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)
    Q_PROPERTY(bool ShowFocus READ ShowFocus WRITE SetShowFocus)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TQvCustomLabel(QWidget* Parent = nullptr);
    ~TQvCustomLabel() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QvCtrlTypes::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(QvCtrlTypes::TAlignment Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // The colour shown; with ParentColor the parent's.
    TColor Color() const;
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor Value);
    int ShadowSize() const { return FShadowSize; }
    void SetShadowSize(int Value);
    TShadowPosition ShadowPos() const { return FShadowPos; }
    void SetShadowPos(TShadowPosition Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // Never negative.
    int LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(int Value);
    int RightMargin() const { return FRightMargin; }
    void SetRightMargin(int Value);
    // The font's colour (the framework keeps it in the font).
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    bool MouseInControl() const { return FMouseInControl; }

    // The off-screen picture of the label as Paint makes it.
    const TBitmap& DrawingBitmap() const { return *FDrawImage; }
    void PaintToBitmap();
    void AdjustBounds();

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    virtual TColor GetDefaultFontColor() const { return FFontColor; }
    virtual std::string GetLabelCaption() const { return FCaption.toStdString(); }
    virtual void MouseEnter();
    virtual void MouseLeave();
    void DoDrawText(TCanvas* Canvas, TRect& Rect, uint32_t Flags);
    void UpdateTracking();

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void FocusChanged(QWidget* Now);
    void UpdateShortcut();
    void SetFontOf(TCanvas* Canvas) const;

    QString FCaption;
    QPointer<QWidget> FFocusControl;
    QvCtrlTypes::TAlignment FAlignment = QvCtrlTypes::taLeftJustify;
    bool FAutoSize = true;
    TTextLayout FLayout = QvCtrlTypes::tlTop;
    TColor FShadowColor = clBtnHighlight;
    uint8_t FShadowSize = 1;
    TShadowPosition FShadowPos = QvCtrlTypes::spLeftTop;
    bool FWordWrap = false;
    bool FShowAccelChar = true;
    bool FShowFocus = false;
    bool FFocused = false;
    bool FMouseInControl = false;
    bool FDragging = false;
    int FLeftMargin = 0;
    int FRightMargin = 0;
    bool FTransparent = false;
    TColor FColor = clWindow;
    bool FParentColor = true;
    TColor FFontColor = clWindowText;
    int FShortcutId = 0;
    std::unique_ptr<TBitmap> FDrawImage;
};

class TQvLabel : public TQvCustomLabel {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TQvLabel")

public:
    using TQvCustomLabel::TQvCustomLabel;
};

}  // namespace qv
