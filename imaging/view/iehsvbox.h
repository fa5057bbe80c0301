// THSVBox: a colour picker in the integer HSV model. On the left a square of
// saturation (0 at the left) by value (99 at the top) for the current hue, on
// the right a hue bar (0 at the bottom, 359 at the top), a gap in the
// background colour between them. Inverted rectangles mark the choice; the
// mouse picks in either part. Everything is drawn into an off-screen 24-bit
// image that painting only copies.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "platform/gui/Colors.h"

class THSVBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Hue READ Hue WRITE SetHue)
    Q_PROPERTY(int Sat READ Sat WRITE SetSat)
    Q_PROPERTY(int Val READ Val WRITE SetVal)
    Q_PROPERTY(int Red READ Red)
    Q_PROPERTY(int Green READ Green)
    Q_PROPERTY(int Blue READ Blue)
    Q_PROPERTY(int Background READ Background WRITE SetBackground)
    Q_PROPERTY(int Color READ Color)
    Q_PROPERTY(int HueBarWidth READ HueBarWidth WRITE SetHueBarWidth)
    Q_PROPERTY(int BarsDistance READ BarsDistance WRITE SetBarsDistance)

public:
    using TNotifyEvent = std::function<void(THSVBox* Sender)>;

    explicit THSVBox(QWidget* Owner = nullptr);
    ~THSVBox() override;

    // Fired after a mouse pick.
    TNotifyEvent OnChange;

    int32_t Hue() const { return FHue; }
    // Limited to 0..359; the square follows the new hue.
    void SetHue(int32_t Value);
    int32_t Sat() const { return FSat; }
    // Limited to 0..99.
    void SetSat(int32_t Value);
    int32_t Val() const { return FVal; }
    // Limited to 0..99.
    void SetVal(int32_t Value);
    uint8_t Red() const { return FRed; }
    uint8_t Green() const { return FGreen; }
    uint8_t Blue() const { return FBlue; }
    void SetRGB(uint8_t Red, uint8_t Green, uint8_t Blue);
    TColor Color() const { return FColor; }
    // Color keeps the value as given (a system colour stays one); the
    // channels hold its resolved RGB.
    void SetColor(TColor Value);
    TColor Background() const { return FBackground; }
    void SetBackground(TColor Value);
    int32_t HueBarWidth() const { return FHueBarWidth; }
    // Negative values are ignored.
    void SetHueBarWidth(int32_t Value);
    int32_t BarsDistance() const { return FBarsDistance; }
    // Negative values are ignored.
    void SetBarsDistance(int32_t Value);

    // The colour the square shows at (x, y) for the current hue; the current
    // Color outside the square, or when the square is too small to map.
    TColor GetColorAt(int32_t X, int32_t Y) const;

    void DrawHue();
    void DrawValSat();
    // Inverts the grips' outlines: a second call removes them.
    void DrawGrips();
    // Copies the off-screen image to the screen.
    void Paint();
    const QImage& BackBitmap() const { return FBackBitmap; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    // The square's width.
    int32_t SquareWidth() const;
    void RecomputeColor();
    void RedrawAll();
    void Pick(int32_t X, int32_t Y);
    // Inverts the outline of the rectangle, right and bottom exclusive.
    void InvertFrame(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

    int32_t FHue = 0;
    int32_t FSat = 0;
    int32_t FVal = 0;
    uint8_t FRed = 0;
    uint8_t FGreen = 0;
    uint8_t FBlue = 0;
    QImage FBackBitmap;
    TColor FBackground = clBtnFace;
    int32_t FDragMode = 0;  // 0 none, 1 in the square, 2 in the hue bar
    TColor FColor = 0;
    int32_t FHueBarWidth = 20;
    int32_t FBarsDistance = 5;
};
