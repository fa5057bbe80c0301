// TIELayer: one bitmap of a view's layer stack, placed over layer 0 at a
// position and display size of its own, with transparency, a blend mode,
// cropping, a magnifier and an optional mask layer just above it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ieutils_types.h"
#include "platform/base/Object.h"
#include "platform/gui/Graphics.h"

class TIEBitmap;
class TBitmap;
class TVivezUzView;

enum TIELayerEvent { ielSelected, ielMoved, ielResized, ielMoving, ielResizing };

// Grips of layers and selections; the eight squares are numbered 1..8 in this order.
enum TIEGrip : uint8_t {
    ieNone,
    ieTopLeft,
    ieTopRight,
    ieBottomRight,
    ieBottomLeft,
    ieLeftSide,
    ieRightSide,
    ieTopSide,
    ieBottomSide,
};

enum TIEMagnifyStyle { iemRectangle, iemEllipse };
enum TIEMagnifySource { iemBackgroundLayer, iemCanvas };

struct TIELayerMagnification {
    bool Enabled = false;
    double Rate = 2.0;
    TIEMagnifyStyle Style = iemRectangle;
    TIEMagnifySource Source = iemCanvas;
};

// Destination and source rectangles of the layer's last drawing; the
// selection display maps the mask through them.
struct TIELayerDrawInfo {
    int32_t XDst = 0, YDst = 0, WDst = 0, HDst = 0;
    int32_t XSrc = 0, YSrc = 0, WSrc = 0, HSrc = 0;
};

class TIELayer : public TObject {
public:
    // With UseTemplate the layer takes Template as its bitmap; otherwise it
    // gets a new bitmap of Template's size, format and storage place (pixels
    // not copied; a template held in a framework bitmap gives a new framework
    // bitmap the layer frees). The layer owns its bitmap either way.
    TIELayer(TVivezUzView* AOwner, TIEBitmap* Template, bool UseTemplate);
    ~TIELayer() override;
    TIELayer(const TIELayer&) = delete;
    TIELayer& operator=(const TIELayer&) = delete;

    // Display size in layer-0 pixels; 0 means the bitmap's own.
    int32_t Width = 0;
    int32_t Height = 0;
    TVivezUzView* Owner = nullptr;
    TIEBitmap* Bitmap = nullptr;
    bool Visible = true;
    bool VisibleBox = true;
    int32_t Transparency = 255;
    int32_t PosX = 0;
    int32_t PosY = 0;
    // Where the layer was last drawn, client coordinates, right and bottom exclusive.
    TRect ClientAreaBox;
    bool Cropped = false;
    bool Locked = false;
    bool Selectable = true;
    TIELayerMagnification Magnify;
    TIERenderOperation Operation = ielNormal;
    // A host's pointer; when UserDataLen > 0 it points at a block the layer
    // owns (set through SetUserData).
    void* UserData = nullptr;
    int32_t UserDataLen = 0;
    bool OwnsBitmap = true;
    TResampleFilter ResampleFilter = rfNone;
    bool UseResampleFilter = false;
    std::string Name;
    // This layer is the mask of the layer just below it.
    bool IsMask = false;
    TIELayerDrawInfo DrawInfo;
    // Shade everything outside the layer while it is current.
    bool DrawOuter = false;

    // Copies the layer's settings and its bitmap's content.
    void Assign(TIELayer* Source);
    // A copy of Len bytes owned by the layer (nullptr or 0 clears it).
    void SetUserData(const void* Data, int32_t Len);

    int32_t GetWidth() const;
    int32_t GetHeight() const;

    // Client coordinates to this layer's bitmap coordinates and back.
    int32_t ConvXScr2Bmp(int32_t X) const;
    int32_t ConvYScr2Bmp(int32_t Y) const;
    int32_t ConvXBmp2Scr(int32_t BX) const;
    int32_t ConvYBmp2Scr(int32_t BY) const;

    // The framework bitmap this layer created for its bitmap, if any.
    TBitmap* OwnedFrameworkBitmap() const { return FFrameworkBitmap.get(); }

private:
    void FreeBitmap();

    std::unique_ptr<TBitmap> FFrameworkBitmap;
    std::vector<uint8_t> FUserData;
};
