// The file dialogs' preview panel: a single-image view or a strip of frame
// thumbnails for the selected file, a zoom list, animation, a larger preview
// window and the texts of the file's size, colours, resolution and memory.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "imaging/codecs/giffilter.h"
#include "imaging/codecs/icofilt.h"
#include "imaging/codecs/pcxfilt.h"
#include "imaging/codecs/tifffilt.h"
#include "imaging/core/iebitmap.h"
#include "imaging/core/ieutils_sys.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemview.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

TIEBackgroundStyle iegPreviewImageBackgroundStyle = iebsChessboard;
TColor iegPreviewImageBackgroundColor = clWhite;

// --- texts -------------------------------------------------------------------------

std::string IEPreviewBytesText(int64_t Bytes)
{
    // Integer division truncates: 3500 bytes give "3 KB", and 1023 bytes stay "1023 byte".
    return Bytes >= 1024 ? IntToStr(Bytes / 1024) + " KB" : IntToStr(Bytes) + " byte";
}

// Every text comes from the parameters record alone, plus the file size and frame count the caller
// passes in, so the same record always gives the same texts.
TIEPreviewTexts IEPreviewTexts(const TIOParamsVals& P, int64_t FileSize, int32_t FrameCount, TMsgLanguage Language)
{
    TIEPreviewTexts t;
    // A JPEG preview may have been decoded scaled down: show the file's size.
    const bool jpeg = P.FILETYPE == ioJPEG;
    // For JPEG the record's WIDTH and HEIGHT describe the decoded preview, which DoSelectionChange
    // may have asked for at a reduced scale, so the original dimensions are used instead.
    const int64_t w = jpeg ? P.JPEG_ORIGINALWIDTH : P.WIDTH;
    const int64_t h = jpeg ? P.JPEG_ORIGINALHEIGHT : P.HEIGHT;
    // Bits per pixel, widened before multiplying; for example 3 samples of 8 bits give 24.
    const int64_t b = int64_t(P.SAMPLESPERPIXEL) * P.BITSPERSAMPLE;
    t.Size = IntToStr(w) + " x " + IntToStr(h) + " pixel";
    // The frame count is added only above one, so single images read "640 x 480 pixel".
    if (FrameCount > 1)
        t.Size += " , " + IntToStr(FrameCount) + " frames";
    t.Dpi = IntToStr(P.DPIX) + " x " + IntToStr(P.DPIY) + " dpi";
    std::string colors;
    // Four 8-bit samples are reported with the 24-bit colour count rather than 2^32, and 3 x 16
    // bits is written as a power because 2^48 would be an unreadable number.
    if (P.SAMPLESPERPIXEL == 4 && P.BITSPERSAMPLE == 8)
        colors = "16777216";
    else if (P.SAMPLESPERPIXEL == 3 && P.BITSPERSAMPLE == 16)
        colors = "2^48";
    else if (b >= 0 && b < 63)
        colors = IntToStr(int64_t(1) << b);
    else
        colors = "2^" + IntToStr(b);
    t.Colors = colors + " " + iemsg(IEMSG_COLORS, Language) + " (" + IntToStr(b) + " bit)";
    // Reckoned in 64 bits: a huge image's memory must not wrap.
    const int64_t m = b == 1 ? 1 : 24;
    // Rows are padded to a multiple of 32 bits. For 640 x 480 at 24 bits: (15360 + 31) / 32 = 480,
    // times 4 = 1920 bytes per row, times 480 rows = 921600 bytes, shown as "900 KB". Zero or
    // negative dimensions give 0.
    const int64_t mem = (w > 0 && h > 0) ? h * (((w * m + 31) / 32) * 4) : 0;
    t.FileMem = iemsg(IEMSG_FILE, Language) + ": " + IEPreviewBytesText(FileSize) + "   " +
                iemsg(IEMSG_MEM, Language) + ": " + IEPreviewBytesText(mem);
    t.Type = P.GetFileTypeStr();
    return t;
}

// --- building the panel -----------------------------------------------------------

namespace {

// Thumbnail size of the frame strip, reapplied in DoSelectionChange because PlayClick enlarges the
// thumbnails to fill the strip.
constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 109;

// Scales a 96-dpi pixel size to the primary screen; 240 becomes 360 at 144 dpi. Densities below 96
// are treated as 96, so sizes never shrink. Without a screen the value is returned unchanged.
int Scaled(int Pixels)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? Pixels * std::max(96, static_cast<int>(s->logicalDotsPerInch())) / 96 : Pixels;
}

// Double clicks on a view run the preview window.
class TDblClickFilter : public QObject {
public:
    TDblClickFilter(QObject* Parent, std::function<void()> Run) : QObject(Parent), FRun(std::move(Run)) {}
    // The double click is consumed so the view does not also handle it; every other event passes
    // through.
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::MouseButtonDblClick) {
            FRun();
            return true;
        }
        return false;
    }

private:
    std::function<void()> FRun;
};

// Sets the override cursor for its lifetime.
struct TWaitCursor {
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// These extensions count as video even when FindFileFormat does not recognise the file, so they go
// to the frame strip.
bool IsVideoExt(const std::string& Ext)
{
    return Ext == ".mpg" || Ext == ".mpeg" || Ext == ".wmv";
}

// GIF counts as multi-frame or animatable only when the registry has a reader for it.
bool GIFReadable()
{
    const PIEFileFormatInfo gif = IEFileFormatGetInfo(ioGIF);
    return gif && gif->ReadFunction;
}

} // namespace

// Needs FDialog to exist. Every control is parented to the Qt dialog, so Qt deletes them with it;
// DoClose only forgets the pointers. The panel is built before DoShow, which fills the zoom list.
void TOpenVivezUzDialog::CreatePanel(bool Save)
{
    if (!FDialog)
        return;
    // Picture panel: tools, the two views and the image texts.
    PicturePanel = new QFrame(FDialog);
    PicturePanel->setObjectName("PicturePanel");
    static_cast<QFrame*>(PicturePanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* pic = new QVBoxLayout(PicturePanel);
    pic->setContentsMargins(6, 6, 6, 6);
    auto* tools = new QHBoxLayout;
    ZoomCombo = new QComboBox(PicturePanel);
    ZoomCombo->setObjectName("ZoomCombo");
    ZoomCombo->setToolTip("Zoom");
    PreviewButton = new QToolButton(PicturePanel);
    PreviewButton->setObjectName("PreviewButton");
    PreviewButton->setAutoRaise(true);
    PreviewButton->setIcon(FDialog->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PreviewButton->setEnabled(false);
    PlayButton = new QToolButton(PicturePanel);
    PlayButton->setObjectName("PlayButton");
    PlayButton->setAutoRaise(true);
    PlayButton->setCheckable(true);
    PlayButton->setIcon(FDialog->style()->standardIcon(QStyle::SP_MediaPlay));
    PlayButton->setEnabled(false);
    // With AlwaysAnimate, DoSelectionChange starts playback by itself, so the play button is not
    // shown.
    PlayButton->setVisible(!FAlwaysAnimate);
    tools->addWidget(ZoomCombo);
    tools->addWidget(PreviewButton);
    tools->addWidget(PlayButton);
    tools->addStretch(1);
    pic->addLayout(tools);

    VivezUzView = new TVivezUzView(PicturePanel);
    VivezUzView->setObjectName("VivezUzView");
    VivezUzView->SetCtl3D(true);
    VivezUzView->SetBorderStyle(bsSingle);
    VivezUzView->SetMouseInteract(IEMouseBit(miScroll));
    VivezUzView->SetBackGround(iegPreviewImageBackgroundColor);
    VivezUzView->SetBackgroundStyle(iegPreviewImageBackgroundStyle);
    VivezUzView->SetChessboardStyle(12, bsSolid);
    VivezUzView->SetCenter(true);
    VivezUzView->SetDelayZoomFilter(false);
    VivezUzView->SetZoomFilter(FZoomFilter);
    VivezUzView->SetEnableAlphaChannel(true);
    VivezUzView->setMinimumSize(Scaled(240), Scaled(240));
    VivezUzView->SetOnProgress([this](TObject* S, int P) { VivezUzIOProgress(S, P); });
    if (TVivezUzIO* io = VivezUzView->GetVivezUzIO())
        io->Params().FreeOutputICC();
    // Mouse events of a scroll-area view arrive at its viewport, so the filter goes there. It is
    // parented to the view and dies with it.
    VivezUzView->viewport()->installEventFilter(new TDblClickFilter(VivezUzView, [this] { PreviewClick(); }));

    VivezUzMView = new TVivezUzMView(PicturePanel);
    VivezUzMView->setObjectName("VivezUzMView");
    VivezUzMView->SetBorderStyle(bsSingle);
    VivezUzMView->SetCtl3D(true);
    VivezUzMView->MouseInteract = IEMBit(mmiScroll) | IEMBit(mmiSelect);
    VivezUzMView->SetScrollBars(ssHorizontal);
    VivezUzMView->KeyInteract = IEMBit(mkiMoveSelected);
    VivezUzMView->SetThumbWidth(kThumbWidth);
    VivezUzMView->SetThumbHeight(kThumbHeight);
    VivezUzMView->SetHorizBorder(4);
    VivezUzMView->SetVertBorder(4);
    VivezUzMView->SetGridWidth(0);
    VivezUzMView->SetBackGround(iegPreviewImageBackgroundColor);
    VivezUzMView->SetBackgroundStyle(iegPreviewImageBackgroundStyle);
    VivezUzMView->SetEnableAlphaChannel(true);
    VivezUzMView->FillThumbnail = false;
    VivezUzMView->SetStyle(iemsFlat);
    VivezUzMView->SetChessboardStyle(12, bsSolid);
    VivezUzMView->StoreType = ietThumb;
    VivezUzMView->ShowText = false;
    VivezUzMView->OnImageSelect = [this](TObject* S, int32_t I) { OnMViewSelect(S, I); };
    VivezUzMView->SetOnProgress([this](TObject* S, int P) { VivezUzIOProgress(S, P); });
    VivezUzMView->OnAllDisplayed = [this](TObject* S) { DoAllDisplayed(S); };
    VivezUzMView->GetVivezUzMIO();
    VivezUzMView->setMinimumSize(Scaled(240), Scaled(240));
    // The strip stays hidden until DoSelectionChange finds a multi-frame file.
    VivezUzMView->hide();
    VivezUzMView->viewport()->installEventFilter(new TDblClickFilter(VivezUzMView, [this] { PreviewClick(); }));
    pic->addWidget(VivezUzView, 1);
    pic->addWidget(VivezUzMView, 1);

    // The progress bar overlays the view at a fixed position. DoSelectionChange reparents it to
    // whichever view is currently shown.
    ProgressBar = new QProgressBar(VivezUzView);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setGeometry(0, 55, 127, 19);
    ProgressBar->hide();

    PicLabel1 = new QLabel(PicturePanel);
    PicLabel2 = new QLabel(PicturePanel);
    PicLabel3 = new QLabel(PicturePanel);
    PicLabel1->setObjectName("PicLabel1");
    PicLabel2->setObjectName("PicLabel2");
    PicLabel3->setObjectName("PicLabel3");
    pic->addWidget(PicLabel1);
    pic->addWidget(PicLabel2);
    pic->addWidget(PicLabel3);

    // Information panel under the file list.
    InfoPanel = new QFrame(FDialog);
    InfoPanel->setObjectName("InfoPanel");
    auto* info = new QHBoxLayout(InfoPanel);
    info->setContentsMargins(6, 6, 6, 6);
    auto* infoTexts = new QVBoxLayout;
    InfoLabel1 = new QLabel(InfoPanel);
    InfoLabel1->setObjectName("InfoLabel1");
    InfoLabel2 = new QLabel(InfoPanel);
    InfoLabel2->setObjectName("InfoLabel2");
    infoTexts->addWidget(InfoLabel1);
    infoTexts->addWidget(InfoLabel2);
    info->addLayout(infoTexts, 1);
    PreviewCheck = new QCheckBox(InfoPanel);
    PreviewCheck->setObjectName("PreviewCheck");
    PreviewCheck->setChecked(true);
    // An open dialog always shows the preview check box; a save dialog shows it only when preview
    // is enabled.
    PreviewCheck->setVisible(!Save || FPreviewEnabled);
    info->addWidget(PreviewCheck);
    AdvancedButton = new QPushButton(InfoPanel);
    AdvancedButton->setObjectName("AdvancedButton");
    // The Advanced button starts hidden in every dialog.
    AdvancedButton->hide();
    info->addWidget(AdvancedButton);

    // Each connection's context object is a panel, so the connections end when the Qt dialog
    // destroys the panels.
    QObject::connect(ZoomCombo, &QComboBox::currentIndexChanged, PicturePanel, [this](int) { SetZoom(); });
    QObject::connect(PreviewButton, &QToolButton::clicked, PicturePanel, [this] { PreviewClick(); });
    QObject::connect(PlayButton, &QToolButton::clicked, PicturePanel, [this] { PlayClick(); });
    QObject::connect(PreviewCheck, &QCheckBox::clicked, InfoPanel, [this] { DoCheckPreview(); });
    // The border style is applied only after SetPreviewBorderStyle has been called. Otherwise the
    // view keeps the process-wide background style set above.
    if (FBorderStyleSet)
        ApplyBorderStyle();
    SetLang();

    // Into the dialog's own grid: the picture to the right of everything,
    // the information under it.
    if (auto* grid = qobject_cast<QGridLayout*>(FDialog->layout())) {
        const int rows = grid->rowCount(), cols = grid->columnCount();
        if (FPreviewEnabled)
            grid->addWidget(PicturePanel, 0, cols, rows, 1);
        grid->addWidget(InfoPanel, rows, 0, 1, cols + (FPreviewEnabled ? 1 : 0));
    }
    PicturePanel->setVisible(FPreviewEnabled);
    // Room for the panel beside a file list of the usual size.
    const QSize hint = FDialog->sizeHint();
    // The dialog only grows to its new size hint; a size the user already enlarged is kept.
    FDialog->resize(std::max(FDialog->width(), hint.width()), std::max(FDialog->height(), hint.height()));
    // A non-extended dialog keeps the views and buttons but hides the image texts and the zoom
    // list.
    if (!ExtendedDialog) {
        PicLabel1->hide();
        PicLabel2->hide();
        PicLabel3->hide();
        ZoomCombo->hide();
    }
}

// Checks only PreviewButton, since CreatePanel creates all four labelled controls together.
void TOpenVivezUzDialog::SetLang()
{
    if (!PreviewButton)
        return;
    PreviewButton->setToolTip(QString::fromStdString(iemsg(IEMSG_PREVIEW, MsgLanguage)));
    PreviewCheck->setText(QString::fromStdString(iemsg(IEMSG_PREVIEW, MsgLanguage)));
    AdvancedButton->setText(QString::fromStdString(iemsg(IEMSG_ADVANCED, MsgLanguage) + "..."));
    PlayButton->setToolTip(QString::fromStdString(iemsg(IEMSG_ANIMATE, MsgLanguage)));
}

// The zoom list is refilled on every run. Blocking signals keeps SetZoom from firing for each item
// added. Item data 0 stands for Fit, and the other items carry their percentage.
void TOpenVivezUzDialog::DoShow()
{
    if (FPreviewEnabled && ZoomCombo) {
        ZoomCombo->blockSignals(true);
        ZoomCombo->clear();
        ZoomCombo->addItem("Fit", 0);
        for (int z : {25, 50, 75, 100, 125, 150, 175, 200, 300, 400})
            ZoomCombo->addItem(QString::number(z) + "%", z);
        ZoomCombo->setCurrentIndex(0);
        ZoomCombo->blockSignals(false);
        VivezUzView->SetBackGround(clWhite);
        VivezUzView->SetCenter(true);
        PlayButton->setChecked(false);
        PlayButton->setEnabled(false);
        VivezUzMView->SetPlaying(false);
    }
    TIECommonDialog::DoShow();
}

void TOpenVivezUzDialog::DoClose()
{
    // The views are emptied while their pointers are still valid. All the pointers are then nulled
    // because the controls are deleted together with the Qt dialog.
    TIECommonDialog::DoClose();
    if (VivezUzMView) {
        VivezUzMView->SetPlaying(false);
        VivezUzMView->Clear();
    }
    if (VivezUzView)
        VivezUzView->Blank();
    // The controls go with the Qt dialog.
    InfoPanel = PicturePanel = nullptr;
    InfoLabel1 = InfoLabel2 = PicLabel1 = PicLabel2 = PicLabel3 = nullptr;
    AdvancedButton = nullptr;
    PreviewCheck = nullptr;
    ZoomCombo = nullptr;
    PreviewButton = PlayButton = nullptr;
    VivezUzView = nullptr;
    VivezUzMView = nullptr;
    ProgressBar = nullptr;
}

void TOpenVivezUzDialog::SetPreviewBorderStyle(TIEDBorderStyle Value)
{
    // Remembering that a style was set lets CreatePanel reapply it on the next run; outside a run
    // ApplyBorderStyle does nothing.
    FPreviewBorderStyle = Value;
    FBorderStyleSet = true;
    ApplyBorderStyle();
}

void TOpenVivezUzDialog::ApplyBorderStyle()
{
    if (!VivezUzView)
        return;
    // The cropped styles draw their own edge, so the single border is dropped for them.
    switch (FPreviewBorderStyle) {
    case iepsDefault:
        VivezUzView->SetBackgroundStyle(iebsSolid);
        VivezUzView->SetBorderStyle(bsSingle);
        break;
    case iepsCropped:
        VivezUzView->SetBackgroundStyle(iebsCropped);
        VivezUzView->SetBorderStyle(bsNone);
        break;
    case iepsCropShadow:
        VivezUzView->SetBackgroundStyle(iebsCropShadow);
        VivezUzView->SetBorderStyle(bsNone);
        break;
    }
}

void TOpenVivezUzDialog::SetZoomFilter(TResampleFilter Value)
{
    // Kept in the field so the next CreatePanel passes it on; it reaches a live view only during a
    // run.
    FZoomFilter = Value;
    if (VivezUzView)
        VivezUzView->SetZoomFilter(Value);
}

// --- previewing --------------------------------------------------------------------

void TOpenVivezUzDialog::ClearPanel()
{
    // Expects the panel to exist and dereferences its controls unchecked; callers run it only
    // after testing VivezUzView.
    ShowIOParams(nullptr);
    PreviewButton->setEnabled(false);
    ZoomCombo->setEnabled(false);
    VivezUzView->Blank();
    VivezUzMView->SetPlaying(false);
    VivezUzMView->Clear();
    PlayButton->setChecked(false);
    PlayButton->setEnabled(false);
    ProgressBar->hide();
}

namespace {

// The parameters of frame Index of the thumbnail strip: the loaded frame's
// own, else read from the file (a thumbnail may not be loaded yet).
const TIOParamsVals* FrameParams(TVivezUzMView& MView, TVivezUzIO& IO, const std::string& File, int32_t Index)
{
    TVivezUzMIO* mio = MView.GetVivezUzMIO();
    if (Index < mio->GetParamsCount() && mio->Params(Index).WIDTH > 0)
        return &mio->Params(Index);
    IO.Params().SetImageIndex(Index);
    IO.ParamsFromFile(File);
    return IO.Params().FILETYPE != ioUnknown ? &IO.Params() : nullptr;
}

} // namespace

void TOpenVivezUzDialog::DoSelectionChange()
{
    // Guards against re-entry from signals raised while loading. TReset clears the flag on every
    // exit, the exception path included.
    if (FInSelChange)
        return;
    FInSelChange = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FInSelChange};

    if (FPreviewEnabled && VivezUzView) {
        const std::string path = GetFileName();
        try {
            const QFileInfo fi(QString::fromStdString(path));
            TVivezUzIO* io = VivezUzView->GetVivezUzIO();
            // An empty, missing, non-regular or unreadable path, or a view without an I/O object,
            // clears the panel.
            if (path.empty() || !fi.isFile() || !fi.isReadable() || !io) {
                ClearPanel();
            } else {
                FFileSize = _getfilesize(path);
                // With preview off only the header is read, and the frame count is taken as 1.
                if (!PreviewCheck->isChecked()) {
                    io->ParamsFromFile(path);
                    FFrames = 1;
                    ShowIOParams(io->Params().FILETYPE != ioUnknown ? &io->Params() : nullptr);
                } else {
                    TWaitCursor wait;
                    // The old image is dropped and both views repainted before the possibly slow
                    // load, so the previous file is not shown meanwhile.
                    VivezUzView->SetBackGround(clWhite);
                    VivezUzMView->SetBackGround(clWhite);
                    VivezUzView->Blank();
                    VivezUzMView->SetPlaying(false);
                    VivezUzMView->Clear();
                    VivezUzView->viewport()->update();
                    VivezUzMView->viewport()->update();
                    PlayButton->setChecked(false);
                    const int32_t format = FindFileFormat(path, false);
                    const std::string ext = LowerCase(ExtractFileExt(path));
                    const bool video = format == ioAVI || IsVideoExt(ext);
                    // A file is multi-frame when it is video, a readable GIF or a TIFF with more
                    // than one image, or DCX. ICO is not counted here, so icons load into the
                    // single view.
                    const bool multi = video || (format == ioGIF && GIFReadable() && EnumGIFIm(path) > 1) ||
                                       (format == ioTIFF && EnumTIFFIm(path) > 1) || format == ioDCX;
                    // The strip is used only when ShowAllFrames is set; otherwise a multi-frame
                    // file shows its first frame in the single view.
                    if (multi && ShowAllFrames) {
                        VivezUzMView->SetThumbWidth(kThumbWidth);
                        VivezUzMView->SetThumbHeight(kThumbHeight);
                        VivezUzMView->SetHorizBorder(4);
                        VivezUzMView->SetVertBorder(4);
                        PlayButton->setEnabled(true);
                        ZoomCombo->setEnabled(false);
                        VivezUzMView->show();
                        VivezUzView->hide();
                        ProgressBar->setParent(VivezUzMView);
                        ProgressBar->setGeometry(0, 55, 127, 19);
                        ProgressBar->setValue(0);
                        ProgressBar->show();
                        VivezUzMView->LoadFromFileOnDemand(path);
                        // A video that loads no frames gets one placeholder thumbnail, so the
                        // strip is not left empty.
                        if (VivezUzMView->GetImageCount() == 0 && video) {
                            // A video the media layer cannot read: a "?" stands for it.
                            TIEBitmap unknown;
                            IEMDrawWrongImage(&unknown, kThumbWidth, kThumbHeight);
                            VivezUzMView->SetIEBitmap(VivezUzMView->AppendImage(), &unknown);
                        }
                        FFrames = VivezUzMView->GetImageCount();
                        if (FFrames > 0)
                            VivezUzMView->SetSelectedItem(0);
                        PreviewButton->setEnabled(true);
                        // Video frames have no readable parameters, so their labels are cleared.
                        ShowIOParams(FFrames > 0 && !video ? FrameParams(*VivezUzMView, *io, path, 0) : nullptr);
                        // Autoplay only covers AVI and readable GIF; other multi-frame files wait
                        // for the play button.
                        if (FAlwaysAnimate && (ext == ".avi" || (ext == ".gif" && GIFReadable()))) {
                            PlayButton->setChecked(true);
                            PlayClick();
                        }
                    } else {
                        PlayButton->setEnabled(false);
                        ZoomCombo->setEnabled(true);
                        VivezUzView->show();
                        VivezUzMView->hide();
                        ProgressBar->setParent(VivezUzView);
                        ProgressBar->setGeometry(0, 55, 127, 19);
                        TIOParamsVals& p = io->Params();
                        // Decode no more than the view shows.
                        p.WIDTH = std::max(1, VivezUzView->GetClientWidth());
                        p.HEIGHT = std::max(1, VivezUzView->GetClientHeight());
                        p.SetImageIndex(0);  // a thumbnail strip may have moved it
                        p.JPEG_SCALE = ioJPEG_AUTOCALC;
                        p.RAW_HALFSIZE = true;
                        p.SetRAW_GetExifThumbnail(true);
                        p.SetJPEG_GetExifThumbnail(true);
                        io->SetAutoAdjustDPI(AutoAdjustDPI);
                        io->SetFilteredAdjustDPI(FilteredAdjustDPI);
                        io->LoadFromFileAuto(path);
                        // An aborted load or an empty view clears the panel rather than showing
                        // stale texts.
                        if (io->Aborting() || VivezUzView->GetIsEmpty()) {
                            ClearPanel();
                        } else {
                            // For the single view the frame count is taken from the file, so the
                            // Size text still reports the file's frames; for example, a 3-image
                            // TIFF shown with ShowAllFrames off reads "... , 3 frames".
                            switch (format) {
                            case ioAVI: FFrames = p.AVI_FRAMECOUNT; break;
                            case ioGIF: FFrames = EnumGIFIm(path); break;
                            case ioTIFF: FFrames = EnumTIFFIm(path); break;
                            case ioICO: FFrames = EnumICOIm(path); break;
                            case ioDCX: FFrames = EnumDCXIm(path); break;
                            default: FFrames = 1;
                            }
                            ShowIOParams(&p);
                            PreviewButton->setEnabled(true);
                            ZoomCombo->setEnabled(true);
                        }
                    }
                    ProgressBar->hide();
                    // Applies the zoom list's current choice to the newly loaded image.
                    SetZoom();
                }
            }
        } catch (...) {
            // Any failure while reading or decoding clears the panel, and OnSelectionChange still
            // fires below.
            ClearPanel();
        }
    }
    // Fires on every selection change, even with preview disabled or the panel not built.
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TOpenVivezUzDialog::ShowIOParams(const TIOParamsVals* Params)
{
    if (!PicLabel1)
        return;
    // With no record all five texts are cleared, leaving the labels blank rather than showing a
    // previous file's values.
    if (!Params) {
        for (QLabel* l : {PicLabel1, PicLabel2, PicLabel3, InfoLabel1, InfoLabel2})
            l->clear();
        return;
    }
    const TIEPreviewTexts t = IEPreviewTexts(*Params, FFileSize, FFrames, MsgLanguage);
    PicLabel1->setText(QString::fromStdString(t.Size));
    PicLabel2->setText(QString::fromStdString(t.Colors));
    PicLabel3->setText(QString::fromStdString(t.Dpi));
    InfoLabel2->setText(QString::fromStdString(t.FileMem));
    InfoLabel1->setText(QString::fromStdString(t.Type));
}

void TOpenVivezUzDialog::SetZoom()
{
    // The index is -1 while the combo box is empty, before DoShow fills it.
    if (!ZoomCombo || ZoomCombo->currentIndex() < 0)
        return;
    const int value = ZoomCombo->currentData().toInt();
    // Data 0 is the Fit item; for example, "150%" carries 150 and sets that zoom with fitting
    // turned off.
    if (value <= 0) {
        VivezUzView->SetAutoFit(true);
        VivezUzView->Update();
    } else {
        VivezUzView->SetAutoFit(false);
        VivezUzView->SetZoom(value);
    }
}

void TOpenVivezUzDialog::PlayClick()
{
    if (!PlayButton)
        return;
    const bool playing = PlayButton->isChecked();
    // While playing, one frame fills the strip: the borders drop to 0 and the thumbnail takes the
    // client size minus the edges. Stopping keeps these sizes until DoSelectionChange restores
    // them for the next file.
    if (playing) {
        // One frame fills the strip while it plays.
        VivezUzMView->SetHorizBorder(0);
        VivezUzMView->SetVertBorder(0);
        VivezUzMView->SetThumbWidth(std::max(1, VivezUzMView->GetClientWidth() - 2 * gEdgeX));
        VivezUzMView->SetThumbHeight(std::max(1, VivezUzMView->GetClientHeight() - 2 * gEdgeY));
    }
    VivezUzMView->SetPlaying(playing);
    // The preview window is unavailable while the animation runs.
    PreviewButton->setEnabled(!playing);
}

void TOpenVivezUzDialog::PreviewClick()
{
    if (!VivezUzView || !FDialog)
        return;
    QDialog form(FDialog);
    form.setObjectName("PreviewForm");
    form.setWindowTitle(QString::fromStdString(GetFileName()));
    form.setWindowFlag(Qt::Tool, true);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TVivezUzView(&form);
    view->setObjectName("VivezUzView");
    layout->addWidget(view);
    view->SetMouseInteract(IEMouseBit(miZoom) | IEMouseBit(miScroll));
    view->SetScrollBars(ssBoth);
    view->SetCenter(true);
    view->SetEnableAlphaChannel(true);
    view->SetBackGround(iegPreviewImageBackgroundColor);
    view->SetBackgroundStyle(iegPreviewImageBackgroundStyle);
    // The single view's image is copied unless only the strip is showing; then the selected frame
    // is copied, and with nothing selected the window stays empty.
    if (VivezUzView->isVisible() || !VivezUzMView->isVisible()) {
        view->Assign(VivezUzView);
    } else if (VivezUzMView->SelectedImage() >= 0) {
        VivezUzMView->CopyToIEBitmap(VivezUzMView->SelectedImage(), view->GetIEBitmap());
        view->Update();
    }
    TIEBitmap* image = view->GetIEBitmap();
    const QScreen* screen = FDialog->screen();
    const QSize avail = screen ? screen->availableGeometry().size() : QSize(800, 600);
    // Each side is at least 100 and at most the screen's free space: an image 50 wide opens at
    // 100, and one 3000 wide on a 1920 screen opens at 1920.
    const auto side = [](int Image, int Screen) { return Image <= 100 ? 100 : std::min(Image, Screen); };
    const int w = image ? image->GetWidth() : 0, h = image ? image->GetHeight() : 0;
    form.resize(side(w, avail.width()), side(h, avail.height()));
    if (screen)
        form.move(screen->availableGeometry().center() - form.rect().center());
    // The form lives on the stack, so PreviewForm() returns it only while exec() runs and nullptr
    // afterwards.
    FPreviewForm = &form;
    // Window managers may leave a tool window without focus; Esc must reach it.
    QTimer::singleShot(0, &form, [&form] {
        form.activateWindow();
        form.raise();
    });
    form.exec();
    FPreviewForm = nullptr;
}

void TOpenVivezUzDialog::DoCheckPreview()
{
    if (!PreviewCheck)
        return;
    // Checking the box reloads the current selection; unchecking empties both views and resets the
    // single view to 100% without fitting.
    if (PreviewCheck->isChecked()) {
        DoSelectionChange();
        return;
    }
    ShowIOParams(nullptr);
    VivezUzView->SetBackGround(clWhite);
    VivezUzView->SetAutoFit(false);
    VivezUzView->SetZoom(100);
    VivezUzView->Blank();
    VivezUzMView->SetPlaying(false);
    VivezUzMView->Clear();
    VivezUzMView->hide();
    PreviewButton->setEnabled(false);
    ZoomCombo->setEnabled(false);
}

void TOpenVivezUzDialog::OnMViewSelect(TObject*, int32_t Index)
{
    // A selection of -1 is stored as 0. The texts change only for a frame the file is known to
    // have.
    SelectedFrameIndex = std::max(0, Index);
    if (Index >= 0 && Index < FFrames && VivezUzView)
        ShowIOParams(FrameParams(*VivezUzMView, *VivezUzView->GetVivezUzIO(), GetFileName(), Index));
}

void TOpenVivezUzDialog::DoAllDisplayed(TObject*)
{
    // Runs once the strip has drawn all thumbnails, when the frames' own records are available, so
    // the texts of the selected frame are refreshed from them.
    if (!VivezUzMView || !VivezUzView)
        return;
    const int32_t sel = VivezUzMView->SelectedImage();
    if (sel >= 0 && sel < FFrames)
        ShowIOParams(FrameParams(*VivezUzMView, *VivezUzView->GetVivezUzIO(), GetFileName(), sel));
}

void TOpenVivezUzDialog::VivezUzIOProgress(TObject*, int Percent)
{
    if (ProgressBar)
        ProgressBar->setValue(std::clamp(Percent, 0, 100));
}
