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
    std::vector<uint8_t> UserData;  // owned bytes
    bool OwnsBitmap = true;
    TResampleFilter ResampleFilter = rfNone;
    bool UseResampleFilter = false;
    std::string Name;
    // This layer is the mask of the layer just below it.
    bool IsMask = false;
    // Destination x, y, width, height and source x, y, width, height of the
    // last drawing; the selection display maps the mask through them.
    int32_t DrawDstX = 0, DrawDstY = 0, DrawDstW = 0, DrawDstH = 0;
    int32_t DrawSrcX = 0, DrawSrcY = 0, DrawSrcW = 0, DrawSrcH = 0;
    // Shade everything outside the layer while it is current.
    bool DrawOuter = false;

    // Copies the layer's settings and its bitmap's content.
    void Assign(TIELayer* Source);

    int32_t GetWidth() const;
    int32_t GetHeight() const;

    // Client coordinates to this layer's bitmap coordinates and back.
    int32_t ConvXScr2Bmp(int32_t X) const;
    int32_t ConvYScr2Bmp(int32_t Y) const;
    int32_t ConvXBmp2Scr(int32_t BX) const;
    int32_t ConvYBmp2Scr(int32_t BY) const;

    // The framework bitmap that Bitmap wraps when the layer made it (freed
    // with the layer, after Bitmap).
    std::unique_ptr<TBitmap> OwnedVclBitmap;
};

// Flattens Layer2 (upper, cut by Layer2Mask when given) over Layer1 into
// Dest, a 24-bit bitmap with alpha covering both layers at their positions
// and display sizes (from the top-left one with FromTopLeftLayer, else from
// 0, 0): the upper layer's blend mode, both transparencies and alpha
// channels; Background with alpha 0 where neither lies. A layer shown at
// another size than its bitmap's is resampled with Filter on a copy: the
// layers are left as they are. An alpha channel left at 255 everywhere is
// removed.
void IELayersMerge(TIELayer* Layer1, TIELayer* Layer2, TIELayer* Layer2Mask, TIEBitmap* Dest,
                   TResampleFilter Filter, TColor Background, bool FromTopLeftLayer);
