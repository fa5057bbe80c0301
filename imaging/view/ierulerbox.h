// TRulerBox: a scale of ticks and value labels along one edge and, beside it,
// any number of grips (small coloured pointers standing for values) that the
// user drags with the mouse. Everything is drawn into an off-screen image that
// painting only copies.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"

class QTimer;

enum TGripKind { gkTriangle, gkLeftTriangle, gkRightTriangle, gkArrow, gkArrow2 };
enum TGripsDir { gdUp, gdDown };
enum TRulerDir { rdHorizontal, rdVertical };

class TRulerBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double ViewPos READ ViewPos WRITE SetViewPos)
    Q_PROPERTY(int Background READ Background WRITE SetBackground)
    Q_PROPERTY(int GripBaseDim READ GripBaseDim WRITE SetGripBaseDim)
    Q_PROPERTY(int GripsDir READ GripsDir WRITE SetGripsDirOrdinal)
    Q_PROPERTY(bool Ruler READ Ruler WRITE SetRuler)
    Q_PROPERTY(double DotPerUnit READ DotPerUnit WRITE SetDPU)
    Q_PROPERTY(double Frequency READ Frequency WRITE SetFrequency)
    Q_PROPERTY(double LabelFreq READ LabelFreq WRITE SetLabelFreq)
    Q_PROPERTY(int RulerColor READ RulerColor WRITE SetRulerColor)
    Q_PROPERTY(int RulerDir READ RulerDir WRITE SetRulerDirOrdinal)
    Q_PROPERTY(double ViewMin READ ViewMin WRITE SetViewMin)
    Q_PROPERTY(double ViewMax READ ViewMax WRITE SetViewMax)
    Q_PROPERTY(bool FitInView READ FitInView WRITE SetFitInView)
    Q_PROPERTY(int GripsCount READ GetGripsCount WRITE SetGripsCount)
    Q_PROPERTY(bool HexLabels READ HexLabels WRITE SetHexLabels)

public:
    using TRulerPosChangeEvent = std::function<void(TRulerBox* Sender, int32_t Grip)>;
    using TRulerGripClickEvent = std::function<void(TRulerBox* Sender, int32_t Grip)>;
    using TRulerGripDblClickEvent = std::function<void(TRulerBox* Sender, int32_t Grip)>;
    using TRulerClickEvent = std::function<void(TRulerBox* Sender, double ps)>;

    explicit TRulerBox(QWidget* Owner = nullptr);
    ~TRulerBox() override;

    TRulerPosChangeEvent OnRulerPosChange;
    TRulerGripClickEvent OnRulerGripClick;
    TRulerGripDblClickEvent OnRulerGripDblClick;
    TRulerClickEvent OnRulerClick;

    double ViewPos() const { return FViewPos; }
    void SetViewPos(double Value);
    TColor Background() const { return FBackground; }
    void SetBackground(TColor Value);
    int32_t GripBaseDim() const { return FGripBaseDim; }
    void SetGripBaseDim(int32_t Value);
    TGripsDir GripsDir() const { return FGripsDir; }
    void SetGripsDir(TGripsDir Value);
    bool Ruler() const { return FRuler; }
    void SetRuler(bool Value);
    double DotPerUnit() const { return FDotPerUnit; }
    // Non-positive values are ignored, as by SetFrequency and SetLabelFreq:
    // the scale divides by them.
    void SetDPU(double Value);
    double Frequency() const { return FFrequency; }
    void SetFrequency(double Value);
    double LabelFreq() const { return FLabelFreq; }
    void SetLabelFreq(double Value);
    TColor RulerColor() const { return FRulerColor; }
    void SetRulerColor(TColor Value);
    TRulerDir RulerDir() const { return FRulerDir; }
    void SetRulerDir(TRulerDir Value);
    double ViewMin() const { return FViewMin; }
    void SetViewMin(double Value);
    double ViewMax() const { return FViewMax; }
    void SetViewMax(double Value);
    // DotPerUnit follows the width so that ViewMin..ViewMax fills it (left as
    // it is while ViewMax is not above ViewMin).
    bool FitInView() const { return FFitInView; }
    void SetFitInView(bool Value);
    bool HexLabels() const { return FHexLabels; }
    void SetHexLabels(bool Value);

    int32_t GetGripsCount() const { return static_cast<int32_t>(FGrips.size()); }
    void SetGripsCount(int32_t Value);
    // Indices at or above the count are ignored by the setters and give 0
    // (gkTriangle) from the getters; negative ones raise EListError.
    double GetGripsPos(int32_t i) const;
    void SetGripsPos(int32_t i, double Value);
    TColor GetGripsCol(int32_t i) const;
    void SetGripsCol(int32_t i, TColor Value);
    TGripKind GetGripsKind(int32_t i) const;
    void SetGripsKind(int32_t i, TGripKind Value);
    double GetGripsMin(int32_t i) const;
    void SetGripsMin(int32_t i, double Value);
    double GetGripsMax(int32_t i) const;
    void SetGripsMax(int32_t i, double Value);

    // Thickness of the scale band: 0 without the scale.
    int32_t GetRulerHeight() const;
    // The scale's width in units.
    double GetWidthInUnit() const;
    // The grip's pixel coordinate along the scale.
    int32_t GetXGripPos(int32_t i) const;
    // The grip's polygon (3, 3, 3, 7 or 5 points by kind); the count.
    int32_t GetGripPoly(int32_t i, TPoint (&Points)[7]) const;
    // The polygon's bounds, right and bottom exclusive.
    TRect GetGripRect(int32_t i) const;
    // The topmost grip at the point, -1 when none.
    int32_t GetClickedGrip(int32_t X, int32_t Y) const;
    void AdjustGripLimits(int32_t i);
    void AdjustViewLimits();
    void RepaintGrips();
    void RepaintRuler();
    // Recomputes the scale and redraws the off-screen image.
    void Update();
    // Copies the off-screen image to the screen.
    void Paint();
    const QImage& BackBitmap() const { return FBackBitmap; }
    int32_t PressedGrip() const { return FPressedGrip; }

    // The label text of a scale value.
    std::string LabelText(double Value) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    struct TGrip {
        double Pos = 0;
        TColor Color = clBtnFace;
        TGripKind Kind = gkTriangle;
        double Min = 0;
        double Max = 0;
    };

    void SetGripsDirOrdinal(int Value) { SetGripsDir(static_cast<TGripsDir>(Value == gdDown ? gdDown : gdUp)); }
    void SetRulerDirOrdinal(int Value) { SetRulerDir(Value == rdVertical ? rdVertical : rdHorizontal); }
    const TGrip* Grip(int32_t i) const;
    TGrip* Grip(int32_t i);
    // The extent along the scale and across it, in pixels.
    int32_t Along() const;
    int32_t Across() const;
    void MouseDown(int32_t X, int32_t Y, bool Double);
    // One pixel of autoscroll while the pointer is beyond an end with the
    // button held; the timer repeats it.
    void AutoScrollStep();

    QImage FBackBitmap;
    std::vector<TGrip> FGrips;
    double FViewPos = 0;
    TColor FBackground = clBtnFace;
    int32_t FGripBaseDim = 12;
    TGripsDir FGripsDir = gdUp;
    bool FRuler = true;
    double FDotPerUnit = 1;
    double FFrequency = 10;
    double FLabelFreq = 40;
    TColor FRulerColor = clBtnFace;
    TRulerDir FRulerDir = rdHorizontal;
    double FViewMin = 0;
    double FViewMax = 0;
    bool FFitInView = false;
    bool FHexLabels = false;
    int32_t FPressedGrip = -1;
    int32_t FPressedGripX = 0;
    int32_t FPressX = 0;
    int32_t FPressY = 0;
    int32_t FPointerAlong = 0;  // the pointer along the scale while dragging
    QTimer* FScrollTimer;
};
