// The secret panel: a bevelled panel that, while active, hides its child
// controls and scrolls text lines through its client area one pixel per
// timer tick, upward or from right to left, once or cycling, beside an
// optional glyph. The lines are drawn into an off-screen image, by default
// on the timer's own thread; the panel shows that image when it paints.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "qv/QvCtrlTypes.h"

namespace qv {

class TQvTimer;
using QvCtrlTypes::TBevelCut;
using QvCtrlTypes::TGlyphLayout;
using QvCtrlTypes::TScrollDirection;

class TSecretPanel : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("FrameworkClass", "TSecretPanel")
    Q_PROPERTY(bool AsyncDrawing READ AsyncDrawing WRITE SetAsyncDrawing)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QvCtrlTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Cycled READ Cycled WRITE SetCycled)
    Q_PROPERTY(TBitmap* Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(QvCtrlTypes::TGlyphLayout GlyphLayout READ GlyphLayout WRITE SetGlyphLayout)
    Q_PROPERTY(unsigned Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QvCtrlTypes::TScrollDirection ScrollDirection READ ScrollDirection WRITE SetScrollDirection)
    Q_PROPERTY(QvCtrlTypes::TBevelCut TextStyle READ TextStyle WRITE SetTextStyle)
    Q_PROPERTY(QvCtrlTypes::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(QvCtrlTypes::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    // May run on the timer's thread: draws only on the canvas it is given.
    using TPanelDrawEvent = std::function<void(QObject* Sender, TCanvas* Canvas, const TRect& Rect)>;

    explicit TSecretPanel(QWidget* Parent = nullptr);
    ~TSecretPanel() override;

    bool AsyncDrawing() const { return FAsyncDrawing; }
    void SetAsyncDrawing(bool Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    QvCtrlTypes::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(QvCtrlTypes::TAlignment Value);
    bool Cycled() const { return FCycled; }
    void SetCycled(bool Value) { FCycled = Value; }
    TGlyphLayout GlyphLayout() const { return FGlyphLayout; }
    void SetGlyphLayout(TGlyphLayout Value);
    unsigned Interval() const;
    void SetInterval(unsigned Value);
    QStringList Lines() const;
    void SetLines(const QStringList& Value);
    TScrollDirection ScrollDirection() const { return FDirection; }
    void SetScrollDirection(TScrollDirection Value);
    TBevelCut TextStyle() const { return FTextStyle; }
    void SetTextStyle(TBevelCut Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBitmap* Glyph() const { return FGlyph.get(); }
    // Takes a copy.
    void SetGlyph(const TBitmap* Value);
    TQvTimer* Timer() const { return FTimer.get(); }

    void Play() { SetActive(true); }
    void Stop() { SetActive(false); }

    // One tick: one pixel on, or the end of the run.
    virtual void TimerExpired();

    // The layout and scroll state, for tests and descendants.
    int ScrollCount() const;
    int ScrollLength() const;
    int LineHeight() const;
    int FirstLine() const;
    TRect TextRect() const;
    TPoint GlyphOrigin() const { return FGlyphOrigin; }
    // A copy of the off-screen text image (empty while inactive).
    void CopyMemoryImage(TBitmap& Dest) const;
    // The panel as it paints, into Dest (its size).
    void PaintTo(TBitmap& Dest);

    TPanelDrawEvent OnPaintClient;
    TNotifyEvent OnStartPlay;
    TNotifyEvent OnStopPlay;

protected:
    virtual void PaintClient(TCanvas* Canvas, const TRect& Rect);
    virtual void StartPlay();
    virtual void StopPlay();

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    int GetInflateWidth() const;
    void RecalcDrawRect();
    void UpdateMemoryImage();
    void PaintText();
    void RebuildWhenActive();
    void LinesChanged();

    bool FActive = false;
    QvCtrlTypes::TAlignment FAlignment = QvCtrlTypes::taCenter;
    std::vector<std::string> FLines;
    bool FCycled = false;
    int FScrollCnt = 0;
    int FMaxScroll = 0;
    // A full integer: fonts of any size keep their line height.
    int FTxtDivider = 1;
    int FFirstLine = 0;
    std::unique_ptr<TQvTimer> FTimer;
    TRect FTxtRect;
    TRect FPaintRect;
    TPoint FGlyphOrigin;
    std::unique_ptr<TBitmap> FMemoryImage;
    std::unique_ptr<TBitmap> FGlyph;
    std::vector<QPointer<QWidget>> FHiddenList;
    TBevelCut FTextStyle = QvCtrlTypes::bvNone;
    TScrollDirection FDirection = QvCtrlTypes::sdVertical;
    TGlyphLayout FGlyphLayout = QvCtrlTypes::glGlyphLeft;
    bool FAsyncDrawing = true;
    TBevelCut FBevelInner = QvCtrlTypes::bvNone;
    TBevelCut FBevelOuter = QvCtrlTypes::bvLowered;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TColor FColor = clBtnFace;
    bool FRightToLeft = false;
    // Serialises the memory image and the scroll state between the timer's
    // thread and the user-interface thread.
    mutable std::recursive_mutex FMemLock;
};

}  // namespace qv
