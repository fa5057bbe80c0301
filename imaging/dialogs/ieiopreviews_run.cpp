// The live preview of the save-parameters dialog, and the input/output
// component's hook that opens the dialog.
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <cmath>
#include <memory>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_geom.h"
#include "imaging/core/ieutils_lists.h"
#include "imaging/dialogs/ieiopreviews.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemio_dialogs.h"
#include "imaging/proc/vivezuzproc.h"
#include "imaging/view/vivezuz.h"
#include "platform/base/Streams.h"
#include "platform/gui/GraphicsQt.h"

namespace {

constexpr const char* kNoResult = "Result can not be shown but parameters may be entered";

// The hourglass for the length of a scope, also when it is left by an exception.
struct TBusyCursor {
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

QString SizeText(TStream& Stream)
{
    return QString::number(Stream.GetSize()) + " bytes";
}

// Reduces the colours of Proc's image to N entries of a fresh colour map in
// Params, or drops the colour map when N is beyond a palette.
void ToPalette(TVivezUzProc& Proc, TIOParamsVals& Params, int32_t N, TIEDitherMethod Dither)
{
    if (N > 256) {
        Params.FreeColorMap();
        return;
    }
    Params.FreeColorMap();
    Params.COLORMAP = std::make_unique<TRGB[]>(N);
    Params.COLORMAPCOUNT = N;
    Proc.ConvertToPalette(N, Params.COLORMAP.get(), Dither);
}

}  // namespace

void TfIOPreviews::DoPreview()
{
    if (!Activated)
        return;
    TBusyCursor busy;
    TMemoryStream memory;
    TNulStream counter;
    TVivezUzIO* io1 = VivezUz1->GetVivezUzIO();
    TVivezUzIO* io2 = VivezUz2->GetVivezUzIO();
    if (!io1 || !io2 || !VivezUz1->GetIEBitmap() || VivezUz1->GetIEBitmap()->GetWidth() < 1)
        return;
    io1->SetDefaultDitherMethod(DialogDitherMethod);
    ProgressOffset = 0;
    TIOParamsVals& p = io1->Params();
    const TIEPreviewsValues& v = Values;
    const TPage page = ActivePage();
    auto layout = [&p](int32_t Samples, int32_t Bits) {
        p.SAMPLESPERPIXEL = Samples;
        p.BITSPERSAMPLE = Bits;
    };
    // On the counted pages the result is simulated by a colour reduction.
    bool simulate = false;
    try {
        switch (page) {
        case pgJPEG1:
        case pgJPEG2:
            ProgressPhases = 2;
            IEPreviewsPutJPEG(v, p);
            io1->SaveToStreamJpeg(memory);
            CompressedSize[pgJPEG1]->setText(SizeText(memory));
            CompressedSize[pgJPEG2]->setText(SizeText(memory));
            memory.Seek(0, soBeginning);
            ProgressOffset = 50;
            io2->LoadFromStreamJpeg(memory);
            break;
        case pgJ20001:
            ProgressPhases = 2;
            p.J2000_RATE = v.J2000_RATE;
            p.J2000_COLORSPACE = v.J2000_COLORSPACE;
            layout(3, 8);
            io1->SaveToStreamJ2K(memory);
            CompressedSize[pgJ20001]->setText(SizeText(memory));
            memory.Seek(0, soBeginning);
            ProgressOffset = 50;
            io2->LoadFromStreamJ2K(memory);
            break;
        case pgTIFF1:
        case pgTIFF2:
            ProgressPhases = 1;
            p.TIFF_LZWDECOMP = v.TIFF_LZWDECOMP;
            p.TIFF_LZWCOMP = v.TIFF_LZWCOMP;
            p.TIFF_COMPRESSION = v.TIFF_COMPRESSION;
            p.TIFF_PHOTOMETINTEPRET = v.TIFF_PHOTOMETINTEPRET;
            layout(v.TIFF_SAMPLESPERPIXEL, v.TIFF_BITSPERSAMPLE);
            io1->SaveToStreamTIFF(counter);
            CompressedSize[pgTIFF1]->setText(SizeText(counter));
            CompressedSize[pgTIFF2]->setText(SizeText(counter));
            simulate = true;
            break;
        case pgGIF1:
        case pgGIF2:
            ProgressPhases = 1;
            layout(1, v.GIF_BITS);
            p.GIF_INTERLACED = v.GIF_INTERLACED;
            io1->SaveToStreamGIF(counter);
            CompressedSize[page]->setText(SizeText(counter));
            simulate = true;
            break;
        case pgBMP1:
        case pgPCX1:
        case pgPNG1:
        case pgTGA1:
            ProgressPhases = 1;
            IEPreviewsPutLayout(page, v, p);
            if (page == pgBMP1) {
                p.BMP_COMPRESSION = v.BMP_COMPRESSION;
                io1->SaveToStreamBMP(counter);
            } else if (page == pgPCX1) {
                p.PCX_COMPRESSION = v.PCX_COMPRESSION;
                io1->SaveToStreamPCX(counter);
            } else if (page == pgPNG1) {
                p.PNG_INTERLACED = v.PNG_INTERLACED;
                p.PNG_FILTER = v.PNG_FILTER;
                p.PNG_COMPRESSION = v.PNG_COMPRESSION;
                io1->SaveToStreamPNG(counter);
            } else {
                p.TGA_COMPRESSED = v.TGA_COMPRESSED;
                io1->SaveToStreamTGA(counter);
            }
            CompressedSize[page]->setText(SizeText(counter));
            simulate = true;
            break;
        default:
            break;
        }
    } catch (...) {
        // A writer or reader that fails leaves the dialog usable: the
        // parameters can still be entered.
        simulate = false;
        setWindowTitle(QString::fromUtf8(kNoResult));
    }

    if (simulate) {
        try {
            VivezUz2->Assign(VivezUz1);
            io2->Params().Assign(&io1->Params());
            TVivezUzProc& proc = *VivezUz2->GetVivezUzProc();
            TIOParamsVals& p2 = io2->Params();
            const int32_t n = _GetNumCol(p.BITSPERSAMPLE, p.SAMPLESPERPIXEL);
            switch (page) {
            case pgTIFF1:
            case pgTIFF2:
                if ((p.TIFF_PHOTOMETINTEPRET == ioTIFF_WHITEISZERO || p.TIFF_PHOTOMETINTEPRET == ioTIFF_BLACKISZERO) &&
                    p.BITSPERSAMPLE == 8 && p.SAMPLESPERPIXEL == 1) {
                    proc.ConvertToGray();
                    p2.FreeColorMap();
                } else if (p.TIFF_PHOTOMETINTEPRET < ioTIFF_CMYK) {
                    ToPalette(proc, p2, n, DialogDitherMethod);
                }
                break;
            case pgBMP1:
            case pgPCX1:
                if (n <= 256)
                    proc.ConvertTo(n, DialogDitherMethod);
                break;
            default:
                ToPalette(proc, p2, n, DialogDitherMethod);
                break;
            }
        } catch (...) {
            setWindowTitle(QString::fromUtf8(kNoResult));
        }
    }

    ProgressBar1->setValue(0);
    VivezUz2->LockPaint();
    VivezUz2->SetZoom(VivezUz1->Zoom());
    VivezUz2->SetViewXY(VivezUz1->ViewX(), VivezUz1->ViewY());
    VivezUz2->UnLockPaint();
}

const TRGB* TfIOPreviews::ResultColorMap(int32_t& Count)
{
    TVivezUzIO* io2 = VivezUz2->GetVivezUzIO();
    if (!io2 || !io2->Params().COLORMAP || io2->Params().COLORMAPCOUNT < 1) {
        Count = 0;
        return nullptr;
    }
    Count = io2->Params().COLORMAPCOUNT;
    return io2->Params().COLORMAP.get();
}

namespace {

// What a component hands the dialog.
struct TPreviewsSetup {
    TIOPreviewsParams Options = 0;
    TIOParamsVals* Params = nullptr;
    TIEBitmap* Bitmap = nullptr;
    bool Simplified = true;
    TIEDitherMethod Dither = ieThreshold;
    TMsgLanguage Language = msSystem;
    const TFont* Font = nullptr;  // nil: the dialog's own
    std::function<void(QDialog* Form)> OnShow;
};

// Sets the dialog up on the component's record and image, runs it, and
// always hands the image back before the dialog goes.
bool RunPreviews(const TPreviewsSetup& S, TPreviewParams Pages)
{
    TfIOPreviews form;
    form.DefaultLockPreview = S.Options & (1u << ioppDefaultLockPreview);
    form.Button4->setVisible(S.Options & (1u << ioppApplyButton));
    form.EditedParams = S.Params;
    form.Simplified = S.Simplified;
    if (form.Simplified) {
        const double ppi =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96;
        const TIEPreviewsSimplifiedSizes sizes = IEPreviewsSimplifiedSizes(ppi);
        form.PageControl1->setFixedHeight(sizes.PageControlHeight);
        form.resize(form.width(), sizes.FormHeight);
    }
    form.DialogDitherMethod = S.Dither;
    form.SetLanguage(S.Language);
    if (S.Font)
        form.setFont(TFontToQFont(*S.Font));
    form.VivezUz1->SetExternalBitmap(S.Bitmap);
    form.VivezUz1->Update();
    form.VivezUz2->Blank();
    bool result = false;
    try {
        if (form.SetPreviewParams(Pages)) {
            if (S.OnShow)
                S.OnShow(&form);
            result = form.exec() == QDialog::Accepted;
        }
    } catch (...) {
        form.VivezUz1->SetExternalBitmap(nullptr);
        throw;
    }
    form.VivezUz1->SetExternalBitmap(nullptr);
    return result;
}

bool ExecutePreviews(TVivezUzIO& IO, TPreviewParams Pages)
{
    TPreviewsSetup s;
    s.Options = IO.GetIOPreviewParams();
    s.Params = &IO.Params();
    s.Bitmap = IO.IEBitmap();
    s.Simplified = IO.SimplifiedParamsDialogs();
    s.Dither = IO.DefaultDitherMethod();
    s.Language = IO.MsgLanguage;
    if (IO.OnIOPreview)
        s.OnShow = [&IO](QDialog* Form) { IO.OnIOPreview(&IO, Form); };
    return RunPreviews(s, Pages);
}

bool ExecuteMultiPreviews(TVivezUzMIO& MIO, TIOParamsVals& Params, TIEBitmap& Bitmap, TPreviewParams Pages)
{
    // Some writers take only these two formats; the bitmap is the component's copy.
    if (Bitmap.GetPixelFormat() != ie24RGB && Bitmap.GetPixelFormat() != ie1g)
        Bitmap.SetPixelFormat(ie24RGB);
    TPreviewsSetup s;
    s.Options = MIO.PreviewsParams;
    s.Params = &Params;
    s.Bitmap = &Bitmap;
    s.Simplified = MIO.SimplifiedParamsDialogs;
    s.Dither = MIO.DefaultDitherMethod;
    s.Language = MIO.MsgLanguage;
    s.Font = &MIO.PreviewFont;
    return RunPreviews(s, Pages);
}

struct TPreviewsRegistrar {
    TPreviewsRegistrar()
    {
        IEIODialogs().Previews = ExecutePreviews;
        IEMIODialogs().Previews = ExecuteMultiPreviews;
    }
} gPreviewsRegistrar;

}  // namespace
