// The layer object: construction from a template bitmap, the settings copy
// and the conversions between client and layer coordinates.
#include "imaging/view/ielayer.h"

#include <cstring>

#include "imaging/core/iebitmap.h"
#include "platform/gui/Graphics.h"

namespace {

TPixelFormat FrameworkFormatOf(TIEPixelFormat Format)
{
    switch (Format) {
    case ie1g:
        return pf1bit;
    case ie8p:
    case ie8g:
    case ie16g:
        return pf8bit;
    default:
        return pf24bit;
    }
}

}  // namespace

TIELayer::TIELayer(TVivezUzView* AOwner, TIEBitmap* Template, bool UseTemplate) : Owner(AOwner)
{
    if (UseTemplate) {
        Bitmap = Template;
    } else {
        auto bitmap = std::make_unique<TIEBitmap>();
        if (Template) {
            const int32_t w = Template->GetWidth();
            const int32_t h = Template->GetHeight();
            const TIEPixelFormat format = Template->GetPixelFormat();
            if (Template->GetLocation() == ieTBitmap) {
                // The view keeps its current bitmap in a framework bitmap; the
                // new layer gets one of its own, held here and freed with it.
                OwnedVclBitmap = std::make_unique<TBitmap>();
                OwnedVclBitmap->SetPixelFormat(FrameworkFormatOf(format));
                bitmap->EncapsulateTBitmap(OwnedVclBitmap.get(), false);
            } else {
                bitmap->SetLocation(Template->GetLocation());
            }
            if (format != ienull && w > 0 && h > 0) {
                bitmap->Allocate(w, h, format);
                // A new block holds whatever the heap held; never show that.
                bitmap->Fill(0);
            }
        }
        Bitmap = bitmap.release();
    }
    OwnsBitmap = true;
}

TIELayer::~TIELayer()
{
    if (OwnsBitmap)
        delete Bitmap;  // before the framework bitmap it may wrap
    Bitmap = nullptr;
    OwnedVclBitmap.reset();
}

void TIELayer::Assign(TIELayer* Source)
{
    if (!Source || Source == this)
        return;
    Width = Source->Width;
    Height = Source->Height;
    if (Bitmap && Source->Bitmap && Bitmap != Source->Bitmap)
        Bitmap->Assign(Source->Bitmap);
    Visible = Source->Visible;
    VisibleBox = Source->VisibleBox;
    Selectable = Source->Selectable;
    Transparency = Source->Transparency;
    PosX = Source->PosX;
    PosY = Source->PosY;
    ClientAreaBox = Source->ClientAreaBox;
    Cropped = Source->Cropped;
    Locked = Source->Locked;
    Magnify = Source->Magnify;
    Operation = Source->Operation;
    UserData = Source->UserData;
    ResampleFilter = Source->ResampleFilter;
    UseResampleFilter = Source->UseResampleFilter;
    Name = Source->Name;
    IsMask = Source->IsMask;
    DrawOuter = Source->DrawOuter;
}

int32_t TIELayer::GetWidth() const
{
    return Width != 0 || !Bitmap ? Width : Bitmap->GetWidth();
}

int32_t TIELayer::GetHeight() const
{
    return Height != 0 || !Bitmap ? Height : Bitmap->GetHeight();
}
