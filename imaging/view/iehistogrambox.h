// THistogramBox: the red, green, blue and gray histograms of the image of an
// attached processing component, as bars or lines, with optional axis
// labels and a colour ramp under the plot. Everything is drawn into an
// off-screen 24-bit image that painting only copies.
#pragma once

#include <QImage>
#include <QMetaObject>
#include <QWidget>

#include <cstdint>

#include "platform/gui/Colors.h"
#include "platform/gui/Component.h"

class TVivezUzProc;

enum THistogramKindItem { hkRed = 1, hkGreen = 2, hkBlue = 4, hkGray = 8 };
using THistogramKind = uint8_t;  // set of THistogramKindItem
enum THistogramLabelsItem { hlVertical = 1, hlHorizontal = 2 };
using THistogramLabels = uint8_t;  // set of THistogramLabelsItem
enum THistogramStyle { hsBars, hsLines };

class THistogramBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Background READ Background WRITE SetBackground)
    Q_PROPERTY(int HistogramKind READ HistogramKind WRITE SetHistogramKindOrdinal)
    Q_PROPERTY(int Labels READ Labels WRITE SetLabelsOrdinal)
    Q_PROPERTY(bool CompBar READ CompBar WRITE SetCompBar)
    Q_PROPERTY(int HistogramStyle READ HistogramStyle WRITE SetHistogramStyleOrdinal)
    Q_PROPERTY(int GrayColor READ GrayColor WRITE SetGrayColor)

public:
    explicit THistogramBox(QWidget* Owner = nullptr);
    ~THistogramBox() override;

    TColor Background() const { return FBackground; }
    void SetBackground(TColor Value);
    TVivezUzProc* AttachedVivezUzProc() const { return FAttachedVivezUzProc; }
    // Stores the component and watches for its removal; no redraw (the owner
    // calls Update when it wants one).
    void SetAttachedVivezUzProc(TVivezUzProc* Value);
    THistogramKind HistogramKind() const { return FHistogramKind; }
    void SetHistogramKind(THistogramKind Value);
    THistogramLabels Labels() const { return FLabels; }
    void SetLabels(THistogramLabels Value);
    bool CompBar() const { return FCompBar; }
    void SetCompBar(bool Value);
    THistogramStyle HistogramStyle() const { return FHistogramStyle; }
    void SetHistogramStyle(THistogramStyle Value);
    TColor GrayColor() const { return FGrayColor; }
    void SetGrayColor(TColor Value) { FGrayColor = Value; }
    // The control's left plus the plot's left offset, as of the last redraw.
    int32_t PlotLeft() const { return FPlotLeft; }

    // Removal of the attached component detaches it.
    void Notification(TComponent* AComponent, TOperation Operation);
    // Recomputes and redraws the off-screen image, then invalidates.
    void Update();
    const QImage& BackBitmap() const { return FBackBitmap; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void SetHistogramKindOrdinal(int Value) { SetHistogramKind(static_cast<THistogramKind>(Value & 15)); }
    void SetLabelsOrdinal(int Value) { SetLabels(static_cast<THistogramLabels>(Value & 3)); }
    void SetHistogramStyleOrdinal(int Value) { SetHistogramStyle(Value == hsLines ? hsLines : hsBars); }

    QImage FBackBitmap;
    TColor FBackground = clWhite;
    TVivezUzProc* FAttachedVivezUzProc = nullptr;
    QMetaObject::Connection FAttachedGone;
    THistogramKind FHistogramKind = hkGray;
    THistogramLabels FLabels = hlVertical | hlHorizontal;
    bool FCompBar = true;
    THistogramStyle FHistogramStyle = hsBars;
    int32_t FPlotLeft = 0;
    TColor FGrayColor = clBlack;
};
