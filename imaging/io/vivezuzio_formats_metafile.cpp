// Metafile import and merge: the drawing played onto a 24-bit DIB, which
// becomes the image or goes back over a part of it. The player and the size
// rule are the codec's (iemetafile.h).
#include "imaging/codecs/iemetafile.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/vivezuzproc_helpers_colors.h"
#include "imaging/format/ieview_defaults.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/pixel/iedib.h"

namespace {

// The key colour a transparent import draws on: what is left of it is
// where the drawing left the background.
constexpr TRGB kKey{1, 2, 3};

void FillDib(TIEDibbitmap& dib, TRGB c)
{
    for (int32_t y = 0; y < dib.GetHeight(); ++y) {
        auto* row = static_cast<TRGB*>(dib.GetScanLine(y));
        std::fill(row, row + dib.GetWidth(), c);
    }
}

// Loads the file (raising when it is no metafile) and sizes its drawing by
// the asked sides; false when a side comes out 0.
bool LoadSized(TIEMetafile& mf, const std::string& FileName, int32_t Width, int32_t Height, int32_t& w, int32_t& h)
{
    mf.LoadFromFile(FileName);
    return IEMetafileDrawingSize(Width, Height, mf.Width(), mf.Height(), w, h);
}

void DrawOn(const TIEMetafile& mf, TIEDibbitmap& dib)
{
    mf.Draw(dib.GetBits(), dib.GetRowLen(), dib.GetWidth(), dib.GetHeight(), dib.GetWidth(), dib.GetHeight());
}

} // namespace

void TVivezUzIO::ImportMetafile(const std::string& FileName, int32_t Width, int32_t Height, bool WithAlpha)
{
    if (StartedAsync(ieImportMetaFile, [this, FileName, Width, Height, WithAlpha] {
            ImportMetafile(FileName, Width, Height, WithAlpha);
        }))
        return;
    SetAborting(false);
    try {
        // An asked side of 0 draws nothing and is no failure; a drawing
        // that comes out of size 0 is.
        if (Width == 0 || Height == 0 || !MakeConsistentBitmap({})) {
            DoFinishWork();
            return;
        }
        FParams->ResetInfo();
        TIEMetafile mf;
        int32_t w = 0, h = 0;
        if (!LoadSized(mf, FileName, Width, Height, w, h)) {
            SetAborting(true);
            DoFinishWork();
            return;
        }
        TIEDibbitmap dib;
        dib.AllocateBits(w, h, 24);
        FParams->FILENAME = FileName;
        FParams->FILETYPE = mf.Enhanced() ? ioEMF : ioWMF;
        FParams->BITSPERSAMPLE = 8;
        FParams->SAMPLESPERPIXEL = 3;
        FParams->WIDTH = w;
        FParams->HEIGHT = h;
        FParams->SetDpiX(gDefaultDPIX);
        FParams->SetDpiY(gDefaultDPIY);
        FParams->FreeColorMap();
        PassDPIToView();
        FillDib(dib, TColor2TRGB(GetReBackground()));
        DrawOn(mf, dib);
        FIEBitmap->CopyFromTDibBitmap(&dib);
        dib.FreeBits();
        FIEBitmap->RemoveAlphaChannel();
        if (WithAlpha) {
            TIEDibbitmap keyed;
            keyed.AllocateBits(w, h, 24);
            FillDib(keyed, kKey);
            DrawOn(mf, keyed);
            TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
            for (int32_t y = 0; y < h; ++y) {
                const auto* k = static_cast<const TRGB*>(keyed.GetScanLine(y));
                auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    a[x] = k[x].r == kKey.r && k[x].g == kKey.g && k[x].b == kKey.b ? 0 : 255;
            }
            alpha->SyncFull();
        }
        Update();
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}

void TVivezUzIO::MergeMetafile(const std::string& FileName, int32_t X, int32_t Y, int32_t Width, int32_t Height)
{
    SetAborting(false);
    if (Width == 0 || Height == 0 || !MakeConsistentBitmap({})) {
        DoFinishWork();
        return;
    }
    try {
        TIEMetafile mf;
        int32_t w = 0, h = 0;
        if (!LoadSized(mf, FileName, Width, Height, w, h)) {
            SetAborting(true);
            DoFinishWork();
            return;
        }
        // One pixel short of the drawing on each side, as the system does.
        if (w > 1 && h > 1) {
            TIEDibbitmap dib;
            dib.AllocateBits(w - 1, h - 1, 24);
            FIEBitmap->CopyToTDibBitmap(&dib, X, Y, w - 1, h - 1);
            mf.Draw(dib.GetBits(), dib.GetRowLen(), dib.GetWidth(), dib.GetHeight(), w, h);
            FIEBitmap->MergeFromTDibBitmap(&dib, X, Y);
        }
        Update();
    } catch (...) {
        SetAborting(true);
        DoFinishWork();
        throw;
    }
    DoFinishWork();
}
