// The QV speed button: a window-less push button for tool bars with a glyph
// and caption, groups that keep one button down, flat and transparent looks,
// a drop-down menu with its mark, auto-repeat while held, a modal result for
// its form, and mouse enter and leave events. Painted off-screen first.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Graphics.h"
#include "platform/gui/Menus.h"
#include "qv/QvBtnGlyph.h"
#include "qv/QvCtrlTypes.h"

class TTimer;

namespace qv {

using QvCtrlTypes::TButtonStyle;
using QvCtrlTypes::TQvDropDownMenuPos;

// The frames of a button's border (outer first, top-left / bottom-right
// colours); returns the rectangle inside them, one pixel further in.
TRect DrawButtonBorder(TCanvas* Canvas, const TRect& Client, bool IsDown, bool IsFlat, TButtonStyle Style);

class TQvSpeedButton : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TQvSpeedButton")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QvCtrlTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(bool AllowTimer READ AllowTimer WRITE SetAllowTimer)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(TPopupMenu* DropDownMenu READ DropDownMenu WRITE SetDropDownMenu)
    Q_PROPERTY(QvCtrlTypes::TQvDropDownMenuPos MenuPosition READ MenuPosition WRITE SetMenuPosition)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(TBitmap* Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(bool GrayedInactive READ GrayedInactive WRITE SetGrayedInactive)
    Q_PROPERTY(int InitPause READ InitPause WRITE SetInitPause)
    Q_PROPERTY(QvCtrlTypes::TButtonLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(bool MarkDropDown READ MarkDropDown WRITE SetMarkDropDown)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(int RepeatInterval READ RepeatInterval WRITE SetRepeatInterval)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(QvCtrlTypes::TButtonStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TQvSpeedButton(QWidget* Parent = nullptr);
    ~TQvSpeedButton() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QvCtrlTypes::TAlignment Alignment() const { return FGlyph->Alignment; }
    void SetAlignment(QvCtrlTypes::TAlignment Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    bool AllowTimer() const { return FAllowTimer; }
    void SetAllowTimer(bool Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    TPopupMenu* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(TPopupMenu* Value);
    TQvDropDownMenuPos MenuPosition() const { return FMenuPosition; }
    void SetMenuPosition(TQvDropDownMenuPos Value) { FMenuPosition = Value; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool GrayedInactive() const { return FGrayedInactive; }
    void SetGrayedInactive(bool Value);
    int InitPause() const { return FInitPause; }
    void SetInitPause(int Value) { FInitPause = static_cast<uint16_t>(Value); }
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);
    int Margin() const { return FMargin; }
    // Values below -1 are refused.
    void SetMargin(int Value);
    bool MarkDropDown() const { return FMarkDropDown; }
    void SetMarkDropDown(bool Value);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    int NumGlyphs() const { return FGlyph->NumGlyphs(); }
    // Above 5 becomes 5.
    void SetNumGlyphs(int Value);
    int RepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(int Value) { FRepeatInterval = static_cast<uint16_t>(Value); }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool WordWrap() const { return FGlyph->WordWrap; }
    void SetWordWrap(bool Value);
    TBitmap* Glyph() const { return FGlyph->Glyph(); }
    void SetGlyph(const TBitmap* Value);

    TQvButtonState State() const { return FState; }
    bool MouseInControl() const { return FMouseInControl; }
    TQvButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }
    TTimer* RepeatTimer() const { return FRepeatTimer; }

    // A click from code: the pressed look for 20 ms, then the click (in a
    // group Down toggles first). Nothing while the menu is tracked, when
    // disabled or with a drop-down menu that pops up by itself.
    void ButtonClick();
    // Drops the menu down at its place, also when it does not pop up by itself.
    bool CheckBtnMenuDropDown();
    virtual void Click();
    void UpdateTracking();
    // The state images of the starting look are made (after loading).
    void Loaded();
    // Where the menu drops down, in client coordinates.
    QPoint GetDropDownMenuPos() const;
    // The off-screen picture of the button as Paint makes it.
    const TBitmap& DrawingBitmap() const { return *FDrawImage; }
    // Repaints the off-screen picture now.
    void PaintToBitmap();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    virtual void PaintGlyph(TCanvas* Canvas, const TRect& ARect, TQvButtonState AState, bool DrawMark);
    virtual void MouseEnter();
    virtual void MouseLeave();
    void MouseDown(Qt::MouseButton Button, int X, int Y);
    void MouseMove(int X, int Y);
    void MouseUp(Qt::MouseButton Button, int X, int Y);

    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void DoMouseUp(Qt::MouseButton Button, int X, int Y);
    bool CheckMenuDropDown(QPoint Pos, bool Manual);
    void UpdateExclusive();
    void ButtonPressed(int Group, TQvSpeedButton* Sender);
    void TimerExpired();
    bool Inside(int X, int Y) const { return X >= 0 && X < width() && Y >= 0 && Y < height(); }
    // The look the button starts with or changes to.
    TQvButtonState StartState() const;
    void UpdateShortcut();

    QString FCaption;
    int FGroupIndex = 0;
    TButtonStyle FStyle = QvCtrlTypes::bsAutoDetect;
    std::unique_ptr<TQvButtonGlyph> FGlyph;
    std::unique_ptr<TBitmap> FDrawImage;
    bool FDown = false;
    bool FDragging = false;
    bool FFlat = false;
    bool FMouseInControl = false;
    bool FAllowAllUp = false;
    TButtonLayout FLayout = QvCtrlTypes::blGlyphTop;
    int FSpacing = 1;
    int FMargin = -1;
    int FModalResult = 0;
    bool FTransparent = false;
    bool FMarkDropDown = true;
    QPointer<TPopupMenu> FDropDownMenu;
    TQvDropDownMenuPos FMenuPosition = QvCtrlTypes::dmpBottom;
    bool FGrayedInactive = true;
    bool FMenuTracking = false;
    TTimer* FRepeatTimer = nullptr;  // owned as a Qt child
    bool FAllowTimer = false;
    uint16_t FInitPause = 500;
    uint16_t FRepeatInterval = 100;
    TQvButtonState FState = QvCtrlTypes::rbsUp;
    int FShortcutId = 0;
};

}  // namespace qv
