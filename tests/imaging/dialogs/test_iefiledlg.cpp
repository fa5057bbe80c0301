// The open and save dialogs without a display: the filter texts against the
// registry's table, the file-name rules, the preview texts, and the save
// dialog's parameter restore driven through its Advanced button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

#include "imaging/core/ieinit.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemio.h"
#include "imaging/multi/iemio_dialogs.h"
#include "imaging/multi/iemview.h"

namespace {

// IEInitialize runs once before any test here, so the format registry that the filters and preview
// texts are built from is set up.
class TFileDlgEnv : public ::testing::Environment {
public:
    void SetUp() override { IEInitialize(); }
};
// Registering during static initialisation hands the environment to gtest, which owns and runs it.
const auto* const gFileDlgEnv = ::testing::AddGlobalTestEnvironment(new TFileDlgEnv);

// The readable and writable entries of the registry in registration order.
#define TIFF_E "TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)|*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"
#define GIF_E "CompuServe Bitmap (*.gif)|*.gif"
#define JPEG_E "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)|*.jpg;*.jpeg;*.jpe;*.jif"
#define PCX_E "PaintBrush (*.pcx)|*.pcx"
#define BMP_E "Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle"
#define ICO_E "Windows Icon (*.ico)|*.ico"
#define CUR_E "Windows Cursor (*.cur)|*.cur"
#define PNG_E "Portable Network Graphics (*.png)|*.png"
#define TGA_E "Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)|*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"
#define PXM_E "Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)|*.pxm;*.ppm;*.pgm;*.pbm"
#define WBMP_E "Wireless Bitmap (*.wbmp)|*.wbmp"
#define JP2_E "JPEG2000 (*.jp2)|*.jp2"
#define J2K_E "JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)|*.j2k;*.jpc;*.j2c"
#define PS_E "PostScript Level 2 (*.ps;*.eps)|*.ps;*.eps"
#define PDF_E "Adobe PDF (*.pdf)|*.pdf"
#define DCX_E "Multipage PCX (*.dcx)|*.dcx"
#define RAW_E                                                                                                     \
    "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr)|"                       \
    "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr"
// Camera RAW is the last entry: no ";" after its pattern.
#define ALL_LIST "*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.avi"

TEST(FileDialogFilter, OpenAndSaveFiltersAreTheRegistrysTable)
{
    // The open filter runs: the common entry, All Files, each readable format in registration
    // order, then the three video entries. The common entry lists only the first pattern of each,
    // *.tif but not *.tiff. PostScript and PDF appear only in the save filter.
    EXPECT_EQ(IEBuildStrFilter(false, "", msEnglish),
              "Common Graphic Files (" ALL_LIST ";*.mpg;*.wmv)|" ALL_LIST ";*.mpg;*.wmv"
              "|All Files (*.*)|*.*"
              "|" TIFF_E "|" GIF_E "|" JPEG_E "|" PCX_E "|" BMP_E "|" ICO_E "|" CUR_E "|" PNG_E "|" TGA_E "|" PXM_E
              "|" WBMP_E "|" JP2_E "|" J2K_E "|" DCX_E "|" RAW_E
              "|Video for Windows (*.avi)|*.avi|Mpeg (*.mpeg;*.mpg)|*.mpeg;*.mpg|Windows Media Video (*.wmv)|*.wmv");
    // Writable formats only, no common entry and no MPEG or WMV.
    EXPECT_EQ(IEBuildStrFilter(true, "", msEnglish),
              TIFF_E "|" GIF_E "|" JPEG_E "|" PCX_E "|" BMP_E "|" ICO_E "|" PNG_E "|" TGA_E "|" PXM_E "|" WBMP_E
                     "|" JP2_E "|" J2K_E "|" PS_E "|" PDF_E "|" DCX_E "|Video for Windows (*.avi)|*.avi");
    // Extra filters go last, their patterns into the common list.
    const std::string ext = IEBuildStrFilter(false, "Mine (*.abc)|*.abc|Yours|*.x;*.y ", msEnglish);
    EXPECT_EQ(ext.substr(0, ext.find('|')), "Common Graphic Files (" ALL_LIST ";*.mpg;*.wmv;*.abc;*.x;*.y)");
    EXPECT_TRUE(ext.ends_with("|Windows Media Video (*.wmv)|*.wmv|Mine (*.abc)|*.abc|Yours|*.x;*.y "));
}

TEST(FileDialogFilter, FileNameRules)
{
    const std::string open = IEBuildStrFilter(false, "", msEnglish);
    const std::string save = IEBuildStrFilter(true, "", msEnglish);
    // Filter indexes count entries from 1. In the open filter *.jpg is found in the common entry,
    // 1, while *.jpeg is found only at JPEG's own entry: 1 common, 2 All Files, 3 TIFF, 4 GIF, 5
    // JPEG. A name with an unknown extension or none falls back to 1, and the dot in /some.dir is
    // not taken as an extension.
    struct {
        const std::string& filter;
        const char* name;
        int32_t index;
    } cases[] = {
        {open, "/p/x.jpg", 1},  // the common entry names every first extension
        {open, "/p/x.JPEG", 5}, // only JPEG's own entry names ".jpeg"
        {save, "/p/x.png", 7},  // the save numbering: TIFF 1 ... ICO 6, PNG 7, TGA 8
        {save, "x.tga", 8},
        {save, "x.tif", 1},
        {save, "x.unknownext", 1},
        {save, "/some.dir/noext", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IEFileName2FilterIndex(c.filter, c.name), c.index) << c.name;

    // Indexes outside 1..16 of the save filter, 0 and 99 here, give an empty pattern list.
    EXPECT_EQ(IEFilterPatterns(save, 7), "*.png");
    EXPECT_EQ(IEFilterPatterns(save, 3), "*.jpg;*.jpeg;*.jpe;*.jif");
    EXPECT_EQ(IEFilterPatterns(save, 0), "");
    EXPECT_EQ(IEFilterPatterns(save, 99), "");

    // A trailing slash is dropped, except for the root itself.
    EXPECT_EQ(IEInitialDirOf("/"), "/");
    EXPECT_EQ(IEInitialDirOf("/tmp/"), "/tmp");
    EXPECT_EQ(IEInitialDirOf("/tmp"), "/tmp");
    EXPECT_EQ(IEInitialDirOf(""), "");

    // The extension comes from the first pattern and is added only when the name has none. A dot
    // in a directory name does not count, and an empty name stays empty.
    EXPECT_EQ(IEAppendFilterExt("/p/photo", "*.png"), "/p/photo.png");
    EXPECT_EQ(IEAppendFilterExt("/p.d/photo", "*.jpg;*.jpeg"), "/p.d/photo.jpg");
    EXPECT_EQ(IEAppendFilterExt("/p/photo.bmp", "*.png"), "/p/photo.bmp");
    EXPECT_EQ(IEAppendFilterExt("/p/photo", "*.*"), "/p/photo");  // no wild card as an extension
    EXPECT_EQ(IEAppendFilterExt("", "*.png"), "");
    // Everything from the first dot of the file name is replaced, so photo.tar.gz loses both .tar
    // and .gz; a name without a dot just gets the first pattern's extension.
    EXPECT_EQ(IEReplaceFilterExt("photo.tar.gz", "*.png"), "photo.png");
    EXPECT_EQ(IEReplaceFilterExt("/a.b/photo", "*.tif;*.tiff"), "/a.b/photo.tif");

    // Qt's form: one description with blank-separated patterns per entry.
    const QStringList qt = IEFilterToQt("Common (*.a;*.b)|*.a;*.b|All Files (*.*)|*.*|Yours|*.x;*.y");
    EXPECT_EQ(qt, (QStringList{"Common (*.a *.b)", "All Files (*.*)", "Yours (*.x *.y)"}));
    // The save filter's 16 entries are the 15 writable image formats and Video for Windows.
    EXPECT_EQ(IEFilterToQt(save).size(), 16);
}

TEST(FilePreviewPanel, Texts)
{
    // Each row gives a format, the size and sample layout, the file's byte count and frame count,
    // and the three expected texts. Sizes under 1024 bytes are shown in bytes and larger ones in
    // whole KB. The BMP file of 921654 bytes shows as 900 KB, and its 640 x 480 x 3 = 921600 bytes
    // of pixels as 900 KB too. The last row's 100000 x 100000 x 3 bytes come to 3e10, far past 32
    // bits, and show as 29296875 KB.
    struct {
        int32_t type, w, h, spp, bps;
        int64_t file;
        int32_t frames;
        const char *size, *colors, *filemem;
    } cases[] = {
        {ioBMP, 640, 480, 3, 8, 921654, 1, "640 x 480 pixel", "16777216 Colors (24 bit)", "File: 900 KB   Mem: 900 KB"},
        {ioTIFF, 100, 100, 1, 1, 1023, 2, "100 x 100 pixel , 2 frames", "2 Colors (1 bit)",
         "File: 1023 byte   Mem: 1 KB"},
        {ioPNG, 10, 10, 4, 8, 1024, 1, "10 x 10 pixel", "16777216 Colors (32 bit)", "File: 1 KB   Mem: 320 byte"},
        {ioPNG, 10, 10, 3, 16, 0, 1, "10 x 10 pixel", "2^48 Colors (48 bit)", "File: 0 byte   Mem: 320 byte"},
        {ioTIFF, 1, 1, 1, 32, 5, 1, "1 x 1 pixel", "4294967296 Colors (32 bit)", "File: 5 byte   Mem: 4 byte"},
        {ioTIFF, 1, 1, 4, 16, 5, 1, "1 x 1 pixel", "2^64 Colors (64 bit)", "File: 5 byte   Mem: 4 byte"},
        // Memory past 2 GB keeps its value.
        {ioTIFF, 100000, 100000, 3, 8, 5, 1, "100000 x 100000 pixel", "16777216 Colors (24 bit)",
         "File: 5 byte   Mem: 29296875 KB"},
    };
    for (const auto& c : cases) {
        TIOParamsVals p;
        p.FILETYPE = c.type;
        p.WIDTH = c.w;
        p.HEIGHT = c.h;
        p.SAMPLESPERPIXEL = c.spp;
        p.BITSPERSAMPLE = c.bps;
        p.DPIX = 72;
        p.DPIY = 96;
        // One frame adds nothing to the size text; more frames add ", N frames".
        const TIEPreviewTexts t = IEPreviewTexts(p, c.file, c.frames, msEnglish);
        EXPECT_EQ(t.Size, c.size);
        EXPECT_EQ(t.Colors, c.colors);
        EXPECT_EQ(t.FileMem, c.filemem);
        // The dpi text is the same for every row, built from the DPIX and DPIY set above.
        EXPECT_EQ(t.Dpi, "72 x 96 dpi");
    }
    // A JPEG shows the file's size, not the scaled preview's.
    TIOParamsVals j;
    j.FILETYPE = ioJPEG;
    j.WIDTH = 500;
    j.HEIGHT = 375;
    j.JPEG_ORIGINALWIDTH = 4000;
    j.JPEG_ORIGINALHEIGHT = 3000;
    const TIEPreviewTexts t = IEPreviewTexts(j, 0, 1, msEnglish);
    EXPECT_EQ(t.Size, "4000 x 3000 pixel");
    // Only the start of the type text is checked: the JPEG entry's description.
    EXPECT_EQ(t.Type.rfind("JPEG Bitmap", 0), 0u) << t.Type;
}

// The save-parameters dialog stands in as a hook that lowers the quality.
struct TPreviewsHook {
    TPreviewParams pages = 0;
    int32_t filetype = 0;
    // The member initialiser saves the current hook before the constructor body replaces it, and
    // the destructor puts it back.
    std::function<bool(TVivezUzIO&, TPreviewParams)> saved = IEIODialogs().Previews;
    TPreviewsHook()
    {
        IEIODialogs().Previews = [this](TVivezUzIO& IO, TPreviewParams Pages) {
            pages = Pages;
            filetype = IO.Params().FILETYPE;
            IO.Params().JPEG_QUALITY = 30;
            return true;
        };
    }
    ~TPreviewsHook() { IEIODialogs().Previews = saved; }
};

// The detail view's columns at the dialogs' own size: every header and the
// texts of a typical entry (a capture of some megabytes, a long image type,
// a late date and time) fit their columns, and all four show side by side.
TEST(FileDialogColumns, HeadersAndATypicalEntryFitAtTheDefaultSize)
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/dc-filedlg-cols-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const QString name = "Capture 12.bmp";
    {
        QFile f(QString::fromStdString(dir) + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file of some megabytes, so the size column shows a realistic multi-digit size.
        f.write(QByteArray(3 * 1024 * 1024 + 45678, 'x'));
        f.setFileTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59)), QFileDevice::FileModificationTime);
    }
    // Qt's dialog keeps the columns the last one had in the user's settings:
    // fresh settings here, so that the sizes are the dialog's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir));
    bool listed = false;
    auto check = [&](QFileDialog* d) {
        d->setViewMode(QFileDialog::Detail);
        auto* tree = d->findChild<QTreeView*>("treeView");
        ASSERT_TRUE(tree);
        QHeaderView* header = tree->header();
        const QFontMetrics fm(tree->font());
        QModelIndex row;
        QElapsedTimer t;
        t.start();
        // The list fills in as events are processed, so events run in 50 ms slices for up to 20 s
        // until the file's row appears.
        while (!row.isValid() && t.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            const QModelIndex root = tree->rootIndex();
            for (int r = 0; r < tree->model()->rowCount(root); ++r)
                if (tree->model()->index(r, 0, root).data().toString() == name)
                    row = tree->model()->index(r, 0, root);
        }
        listed = row.isValid();
        // An ASSERT inside a lambda returns only from the lambda; listed carries the outcome out
        // to the test's own check.
        ASSERT_TRUE(listed) << "the file never showed in the list";
        int total = 0;
        for (int c = 0; c < 4; ++c) {
            const QString text = row.siblingAtColumn(c).data().toString();
            // An item's text has its icon and some room beside it.
            const int room = (c == 0 ? std::max(tree->iconSize().width(), 16) : 0) + fm.averageCharWidth();
            // A section narrower than its hint would cut the header text.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                << "header " << header->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(header->sectionSize(c), fm.horizontalAdvance(text) + room) << text.toStdString();
            total += header->sectionSize(c);
        }
        // The four sections together must fit the viewport, or one would be scrolled out of view.
        EXPECT_LE(total, tree->viewport()->width()) << "the columns do not all show";
    };
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        std::unique_ptr<TOpenVivezUzDialog> dlg =
            save ? std::make_unique<TSaveVivezUzDialog>() : std::make_unique<TOpenVivezUzDialog>();
        // The dialog opens in the temporary folder, so the test file is listed.
        dlg->SetInitialDir(dir);
        // A name the save dialog's filter shows too.
        dlg->FileName = dir + "/new.bmp";
        dlg->FilterIndex = 0;
        listed = false;
        dlg->OnShow = [&](TObject*) {
            // The zero-delay timer runs the check inside the dialog's modal loop, after the show
            // has been processed.
            QTimer::singleShot(0, dlg->Dialog(), [&] {
                QFileDialog* d = dlg->Dialog();
                check(d);
                d->reject();
            });
        };
        // Execute returns false because the check ends in reject.
        EXPECT_FALSE(dlg->Execute());
        EXPECT_TRUE(listed);
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    std::filesystem::remove_all(dir);
}

TEST(SaveDialog, AdvancedThenCancelRestoresTheParameters)
{
    TPreviewsHook hook;
    TVivezUzIO io;
    io.Params().JPEG_QUALITY = 80;
    TSaveVivezUzDialog dlg;
    dlg.SetAttachedVivezUzIO(&io);
    dlg.FileName = "/tmp/shot.jpg";
    // Index 0 leaves the choice to the dialog, which finds 3 from .jpg: TIFF 1, GIF 2, JPEG 3 in
    // the save filter.
    dlg.FilterIndex = 0;
    bool enabled = false;
    int32_t during = 0;
    dlg.OnShow = [&](TObject*) {
        QTimer::singleShot(0, dlg.Dialog(), [&] {
            // The button state is refreshed explicitly before it is read.
            dlg.EnableDisableAdvanced();
            enabled = dlg.AdvancedButton->isVisible() && dlg.AdvancedButton->isEnabled();
            // The click runs the hook synchronously, so the quality read right after it is the
            // hook's 30.
            dlg.AdvancedButton->click();
            during = io.Params().JPEG_QUALITY;
            dlg.Dialog()->reject();
        });
    };
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(enabled);
    EXPECT_EQ(hook.pages, IEPreviewPage(ppJPEG));
    EXPECT_EQ(hook.filetype, ioJPEG);
    EXPECT_EQ(during, 30);
    // Cancelling the dialog puts back the quality the parameters had before Advanced, 80.
    EXPECT_EQ(io.Params().JPEG_QUALITY, 80);
    EXPECT_EQ(dlg.FilterIndex, 3);  // found from the name's extension
}

TEST(SaveDialog, AdvancedIsOffForFormatsWithoutPages)
{
    TVivezUzIO io;
    TSaveVivezUzDialog dlg;
    dlg.SetAttachedVivezUzIO(&io);
    dlg.FileName = "/tmp/shot.ico";
    // Advanced is asked to show, yet ICO has no parameter page, so the button stays disabled and
    // the preview check box hidden.
    dlg.ExOptions = IESaveBit(sdShowAdvanced);
    bool enabled = true, check = true;
    dlg.OnShow = [&](TObject*) {
        QTimer::singleShot(0, dlg.Dialog(), [&] {
            dlg.EnableDisableAdvanced();
            enabled = dlg.AdvancedButton->isEnabled();
            check = dlg.PreviewCheck->isVisible();
            dlg.Dialog()->reject();
        });
    };
    EXPECT_FALSE(dlg.Execute());
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(check);
}

TEST(SaveDialog, EmptyMultiImageViewShowsNothing)
{
    // With no image in the view, Execute returns false without ever showing the dialog, so OnShow
    // never runs.
    TVivezUzMView view;
    TSaveVivezUzDialog dlg;
    dlg.SetAttachedVivezUzIO(&view);
    ASSERT_EQ(dlg.AttachedVivezUzIO(), &view);
    bool shown = false;
    dlg.OnShow = [&](TObject*) {
        shown = true;
        dlg.Dialog()->reject();
    };
    EXPECT_FALSE(dlg.Execute());
    EXPECT_FALSE(shown);

    // Anything but the four components is ignored.
    QObject other;
    // A QObject that is none of the accepted components leaves the attachment as it was.
    dlg.SetAttachedVivezUzIO(&other);
    EXPECT_EQ(dlg.AttachedVivezUzIO(), &view);
}

// The multi-image components' Advanced edits image 0's record, whose
// compression settings every image then takes.
TEST(SaveDialog, AdvancedOfTheMultiImageComponentsSetsEveryImage)
{
    TVivezUzMView view;
    view.AppendImage2(8, 8, ie24RGB);
    view.AppendImage2(8, 8, ie24RGB);
    TVivezUzMIO* mio = view.GetVivezUzMIO();
    const auto saved = IEMIODialogs().Previews;
    TPreviewParams pages = 0;
    // The hook gets the parameter record to edit and lowers its quality to 30, as a user would in
    // the dialog.
    IEMIODialogs().Previews = [&](TVivezUzMIO&, TIOParamsVals& Params, TIEBitmap&, TPreviewParams Pages) {
        pages = Pages;
        Params.JPEG_QUALITY = 30;
        return true;
    };
    // The dialog runs once attached to the view and once to its multi-image I/O component; both
    // paths reach the same images.
    for (QObject* attached : {static_cast<QObject*>(&view), static_cast<QObject*>(mio)}) {
        // Each round starts with both images at 80, so a value left over from the first round
        // cannot decide the second.
        for (int i = 0; i < 2; ++i)
            mio->Params(i).JPEG_QUALITY = 80;
        TSaveVivezUzDialog dlg;
        dlg.SetAttachedVivezUzIO(attached);
        dlg.FileName = "/tmp/shot.jpg";
        bool enabled = false;
        int32_t during[2] = {};
        dlg.OnShow = [&](TObject*) {
            QTimer::singleShot(0, dlg.Dialog(), [&] {
                dlg.EnableDisableAdvanced();
                enabled = dlg.AdvancedButton->isEnabled();
                dlg.AdvancedButton->click();
                // Both images show 30 right after the click, though the hook edited a single
                // record.
                during[0] = mio->Params(0).JPEG_QUALITY;
                during[1] = mio->Params(1).JPEG_QUALITY;
                dlg.Dialog()->reject();
            });
        };
        EXPECT_FALSE(dlg.Execute());
        const char* name = attached->metaObject()->className();
        EXPECT_TRUE(enabled) << name;
        EXPECT_EQ(pages, IEPreviewPage(ppJPEG)) << name;
        EXPECT_EQ(during[0], 30) << name;
        EXPECT_EQ(during[1], 30) << name;
        EXPECT_EQ(mio->Params(0).JPEG_QUALITY, 80) << name;  // Cancel restores image 0's record
    }
    // The original hook is put back for later tests.
    IEMIODialogs().Previews = saved;
}

// Selection as the Qt dialog reports it, without a pointer.
class TSelectingDialog : public TOpenVivezUzDialog {
public:
    // Sets the selection and runs the handler the dialog's selection signal would run, with no
    // mouse involved.
    void Select(const std::string& Path)
    {
        FSelected = Path;
        DoSelectionChange();
    }
};

TEST(FilePreviewPanel, VideoShowsAQuestionMarkAndBrokenFilesEmptyThePanel)
{
    char tmpl[] = "/tmp/dc-filedlg-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string video = dir + "/clip.mpg", broken = dir + "/broken.png";
    // The clip is plain text, yet the panel still shows one image and enables Play.
    std::ofstream(video) << "not decoded without the media layer";
    // A PNG signature followed by junk, so decoding fails right after the signature.
    std::ofstream(broken) << "\x89PNG\r\n\x1a\ntruncated before its header";
    TSelectingDialog dlg;
    dlg.OnShow = [&](TObject*) {
        QTimer::singleShot(0, dlg.Dialog(), [&] {
            dlg.Select(video);
            EXPECT_EQ(dlg.VivezUzMView->GetImageCount(), 1);
            EXPECT_TRUE(dlg.VivezUzMView->IsImagePresent(0));
            EXPECT_TRUE(dlg.PlayButton->isEnabled());
            EXPECT_TRUE(dlg.PicLabel1->text().isEmpty());

            // A file that fails to decode clears the labels, disables both buttons and leaves no
            // image.
            dlg.Select(broken);
            EXPECT_TRUE(dlg.PicLabel1->text().isEmpty());
            EXPECT_TRUE(dlg.InfoLabel1->text().isEmpty());
            EXPECT_FALSE(dlg.PreviewButton->isEnabled());
            EXPECT_FALSE(dlg.PlayButton->isEnabled());
            EXPECT_EQ(dlg.VivezUzMView->GetImageCount(), 0);
            dlg.Dialog()->reject();
        });
    };
    EXPECT_FALSE(dlg.Execute());
    std::filesystem::remove_all(dir);
}

TEST(FileDialogHook, ComponentRunsTheDialogAndCancelGivesEmpty)
{
    TVivezUzIO io;
    io.Params().SetImageIndex(3);
    // The timer fires inside the modal run that ExecuteOpenDialog starts and rejects the file
    // dialog it finds active.
    QTimer::singleShot(200, [] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    // A cancelled dialog yields an empty name.
    EXPECT_EQ(io.ExecuteOpenDialog("/tmp/"), "");
}

// The multi-image component's dialogs: the save dialog names the chosen file,
// a cancelled open dialog gives nothing.
TEST(FileDialogHook, MultiImageComponentRunsTheDialogs)
{
    TVivezUzMView view;
    view.AppendImage2(8, 8, ie24RGB);
    TVivezUzMIO& mio = *view.GetVivezUzMIO();
    char tmpl[] = "/tmp/dc-mio-dlg-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // Polls every 20 ms until a visible modal file dialog is up, then stops and deletes itself. It
    // then selects Name and accepts, or rejects when Name is empty. It is armed before the
    // blocking Execute call, because that call returns only when the dialog closes.
    auto answer = [](const QString& Name) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, Name] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            if (Name.isEmpty()) {
                d->reject();
            } else {
                d->selectFile(Name);
                static_cast<QDialog*>(d)->accept();
            }
        });
        poll->start(20);
    };
    answer(QString::fromStdString(dir + "/pages.tif"));
    // The save dialog returns the accepted name.
    EXPECT_EQ(mio.ExecuteSaveDialog(dir), dir + "/pages.tif");
    answer("");
    EXPECT_EQ(mio.ExecuteOpenDialog(dir), "");
    std::filesystem::remove_all(dir);
}

} // namespace
