// The open and save dialogs on the X session, driven with the real pointer
// and keyboard: selecting files previews them (single image, frame strip,
// frame count), a deleted file empties the panel, and typed names come back.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <functional>

#include "imaging/core/iebitmap.h"
#include "imaging/core/ieinit.h"
#include "imaging/dialogs/iefiledlg.h"
#include "imaging/format/vivezuzio_params.h"
#include "imaging/io/vivezuzio.h"
#include "imaging/multi/iemview.h"
#include "tests/imaging/dialogs/FileDialogDrive.h"
#include "tests/imaging/multi/MViewTestEnv.h"

namespace {

// Registered as a global environment so IEInitialize runs once, before any test in this file.
class TFileDlgX11Env : public ::testing::Environment {
public:
    void SetUp() override { IEInitialize(); }
};
// Registration happens during static initialisation; the pointer only keeps the returned value.
const auto* const gFileDlgX11Env = ::testing::AddGlobalTestEnvironment(new TFileDlgX11Env);

// Moves the real pointer to the widget-local point converted to screen coordinates, then clicks
// button 1. It returns false if either Xdo command fails, and the && skips the click if the move
// failed.
bool ClickAt(QWidget* W, QPoint Local)
{
    const QPoint g = W->mapToGlobal(Local);
    // No --sync: it waits for ever when the pointer is already there.
    return Xdo({"mousemove", QString::number(g.x()), QString::number(g.y())}) && Xdo({"click", "1"});
}

// A folder of small fixtures made by the independent tools.
struct Fixtures {
    // Created by mkdtemp, which replaces the XXXXXX in the template so each Fixtures gets its own
    // folder.
    std::string dir;
    // Builds a 40x30 one-frame GIF, a 120x90 two-frame GIF through PIL, a 200x150 two-page TIFF
    // and a 64x48 PNG. The && chain stops at the first tool that fails, and ok is true only if all
    // four were made.
    Fixtures()
    {
        char tmpl[] = "/tmp/dc-filedlg-x11-XXXXXX";
        dir = mkdtemp(tmpl);
        const QString d = QString::fromStdString(dir);
        ok = Tool("/usr/bin/convert", {"-size", "40x30", "xc:red", d + "/one.gif"}) &&
             Tool("/usr/bin/python3",
                  {"-c", "from PIL import Image\n"
                         "f=[Image.new('RGB',(120,90),c) for c in ('red','blue')]\n"
                         "f[0].save('" + d + "/two.gif',save_all=True,append_images=f[1:],duration=100)"}) &&
             Tool("/usr/bin/convert", {"-size", "200x150", "xc:orange", "xc:purple", d + "/two.tif"}) &&
             Tool("/usr/bin/convert", {"-size", "64x48", "gradient:white-navy", d + "/a.png"});
    }
    // Deletes the folder and every fixture in it when the test ends.
    ~Fixtures() { std::filesystem::remove_all(dir); }
    bool ok = false;
};

// Hands this file's WaitFor to the shared driver, which runs Script once the dialog is on screen.
void OnShown(TOpenVivezUzDialog& Dlg, std::function<void()> Script)
{
    FileDialogDrive::OnShown(Dlg, WaitFor, std::move(Script));
}

// Clicks the file's row in the dialog's visible list.
bool ClickFile(QFileDialog* D, const QString& Name)
{
    // FileRowPoint fills in the list viewport and the row's point in it. The click happens only if
    // the row was found.
    QWidget* viewport = nullptr;
    QPoint at;
    return FileDialogDrive::FileRowPoint(D, Name, WaitFor, viewport, at) && ClickAt(viewport, at);
}

TEST(FileDialogX11, SelectingFilesPreviewsThem)
{
    Fixtures f;
    ASSERT_TRUE(f.ok);
    TOpenVivezUzDialog dlg;
    // This test gives the folder with a trailing slash and the next one without, so both forms are
    // exercised.
    dlg.SetInitialDir(f.dir + "/");
    OnShown(dlg, [&] {
        // A one-frame GIF: the single view, nothing to play.
        ASSERT_TRUE(ClickFile(dlg.Dialog(), "one.gif"));
        ASSERT_TRUE(WaitFor([&] { return dlg.PicLabel1->text() == "40 x 30 pixel"; }, 10000))
            << dlg.PicLabel1->text().toStdString();
        EXPECT_TRUE(dlg.VivezUzView->isVisible());
        EXPECT_FALSE(dlg.VivezUzMView->isVisible());
        // With one frame, Play is off and Zoom is on; the two-frame GIF below reverses both.
        EXPECT_FALSE(dlg.PlayButton->isEnabled());
        EXPECT_TRUE(dlg.ZoomCombo->isEnabled());
        EXPECT_EQ(dlg.VivezUzView->GetIEBitmap()->GetWidth(), 40);

        // A two-frame GIF: two thumbnails, play on.
        ASSERT_TRUE(ClickFile(dlg.Dialog(), "two.gif"));
        ASSERT_TRUE(WaitFor([&] { return dlg.VivezUzMView->isVisible(); }, 10000));
        EXPECT_EQ(dlg.VivezUzMView->GetImageCount(), 2);
        EXPECT_TRUE(dlg.PlayButton->isEnabled());
        EXPECT_FALSE(dlg.ZoomCombo->isEnabled());
        EXPECT_EQ(dlg.PicLabel1->text().toStdString(), "120 x 90 pixel , 2 frames");
        // Each poll repaints the strip's viewport before checking both frames, so any loading that
        // depends on painting can proceed within the 10 s limit.
        EXPECT_TRUE(WaitFor(
            [&] {
                dlg.VivezUzMView->viewport()->update();
                return dlg.VivezUzMView->IsImagePresent(0) && dlg.VivezUzMView->IsImagePresent(1);
            },
            10000))
            << "the frames were never loaded";

        // Back to a single image: the strip goes.
        ASSERT_TRUE(ClickFile(dlg.Dialog(), "a.png"));
        ASSERT_TRUE(WaitFor([&] { return dlg.PicLabel1->text() == "64 x 48 pixel"; }, 10000));
        EXPECT_FALSE(dlg.VivezUzMView->isVisible());
        // rfind(..., 0) == 0 checks that the info label starts with the format name.
        EXPECT_EQ(dlg.InfoLabel1->text().toStdString().rfind("Portable Network Graphics", 0), 0u);

        // The larger preview holds a copy of the image and closes with Esc.
        int formWidth = 0, imageWidth = 0;
        // The preview form opens when the button is clicked. This poll runs while the form is up:
        // once it is the active window, it records the form's width and its image width and sends
        // Escape. The checks after the click rely on that having happened.
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* form = dlg.PreviewForm();
            if (!form || !form->isActiveWindow())
                return;
            poll.stop();
            formWidth = form->width();
            if (auto* v = form->findChild<TVivezUzView*>("VivezUzView"))
                imageWidth = v->GetIEBitmap()->GetWidth();
            Xdo({"key", "Escape"});
        });
        poll.start();
        ASSERT_TRUE(ClickAt(dlg.PreviewButton, dlg.PreviewButton->rect().center()));
        EXPECT_EQ(imageWidth, 64);
        EXPECT_EQ(formWidth, 100);  // small images get a 100-pixel window
        // After Escape the dialog holds no preview form.
        EXPECT_FALSE(dlg.PreviewForm());

        // Clearing the check box blanks the panel; checking reloads it.
        ASSERT_TRUE(ClickAt(dlg.PreviewCheck, QPoint(8, dlg.PreviewCheck->height() / 2)));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PreviewCheck->isChecked(); }, 5000));
        EXPECT_TRUE(dlg.PicLabel1->text().isEmpty());
        EXPECT_FALSE(dlg.PreviewButton->isEnabled());
        ASSERT_TRUE(ClickAt(dlg.PreviewCheck, QPoint(8, dlg.PreviewCheck->height() / 2)));
        EXPECT_TRUE(WaitFor([&] { return dlg.PicLabel1->text() == "64 x 48 pixel"; }, 5000));

        // The selected file goes away: the panel empties without an error.
        std::filesystem::remove(f.dir + "/a.png");
        // Deleting a file raises no dialog event, so the selection change is triggered by hand.
        // The panel must then clear instead of reporting an error.
        dlg.DoSelectionChange();
        EXPECT_TRUE(dlg.PicLabel1->text().isEmpty());
        EXPECT_TRUE(dlg.InfoLabel2->text().isEmpty());
        EXPECT_FALSE(dlg.PreviewButton->isEnabled());
        EXPECT_TRUE(dlg.VivezUzView->GetIsEmpty());
    });
    // The script never presses Open, so Execute is expected to report no choice.
    EXPECT_FALSE(dlg.Execute());
}

TEST(FileDialogX11, MultiPageTIFFWithoutTheStripCountsItsPages)
{
    Fixtures f;
    ASSERT_TRUE(f.ok);
    TOpenVivezUzDialog dlg;
    dlg.SetInitialDir(f.dir);
    // With ShowAllFrames off, a multi-page file stays in the single view. Only the label counts
    // its frames, and Play stays off.
    dlg.ShowAllFrames = false;
    OnShown(dlg, [&] {
        ASSERT_TRUE(ClickFile(dlg.Dialog(), "two.tif"));
        ASSERT_TRUE(WaitFor([&] { return !dlg.PicLabel1->text().isEmpty(); }, 10000));
        EXPECT_EQ(dlg.PicLabel1->text().toStdString(), "200 x 150 pixel , 2 frames");
        EXPECT_TRUE(dlg.VivezUzView->isVisible());
        EXPECT_FALSE(dlg.PlayButton->isEnabled());
    });
    EXPECT_FALSE(dlg.Execute());
}

TEST(FileDialogX11, ThePickedFrameReachesTheComponent)
{
    Fixtures f;
    ASSERT_TRUE(f.ok);
    TVivezUzIO io;
    std::string chosen;
    // The zero-delay shot runs once ExecuteOpenDialog has entered its modal loop. The dialog is
    // found as a child of io.
    QTimer::singleShot(0, [&] {
        TOpenVivezUzDialog* dlg = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                dlg = io.findChild<TOpenVivezUzDialog*>();
                return dlg && dlg->Dialog() && dlg->Dialog()->isVisible() && dlg->Dialog()->isActiveWindow();
            },
            10000));
        // A 200 ms pause after activation, before real input reaches the list.
        Pause(200);
        ASSERT_TRUE(ClickFile(dlg->Dialog(), "two.gif"));
        TVivezUzMView* mv = dlg->VivezUzMView;
        ASSERT_TRUE(WaitFor([&] { return mv->isVisible() && mv->GetImageCount() == 2; }, 10000));
        // Thumbnail positions are in content coordinates, so the scroll offset is subtracted to
        // get a viewport point 50 pixels inside the second thumbnail.
        ASSERT_TRUE(ClickAt(mv->viewport(), QPoint(mv->GetImageX(1) - mv->ViewX() + 50,
                                                   mv->GetImageY(1) - mv->ViewY() + 50)));
        ASSERT_TRUE(WaitFor([&] { return dlg->SelectedFrameIndex == 1; }, 5000));
        auto* box = dlg->Dialog()->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        QPushButton* open = box->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open);
        ASSERT_TRUE(ClickAt(open, open->rect().center()));
    });
    chosen = io.ExecuteOpenDialog(f.dir);
    // Closes any modal widget still open after a failed step, so it cannot block later tests.
    if (QWidget* w = QApplication::activeModalWidget())
        w->close();
    EXPECT_EQ(chosen, f.dir + "/two.gif");
    // The clicked frame's index must reach io's parameters, so a later load of two.gif reads frame
    // 1.
    EXPECT_EQ(io.Params().GIF_IMAGEINDEX, 1);
}

TEST(FileDialogX11, TypedNamesComeBack)
{
    Fixtures f;
    ASSERT_TRUE(f.ok);
    // Save: "photo" with the PNG entry selected gets its extension.
    TSaveVivezUzDialog save;
    save.SetInitialDir(f.dir);
    save.FilterIndex = 7;
    OnShown(save, [&] {
        auto* edit = save.Dialog()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(edit);
        ASSERT_TRUE(ClickAt(edit, QPoint(10, edit->height() / 2)));
        // ctrl+a and BackSpace clear any preset name before typing.
        ASSERT_TRUE(Xdo({"key", "ctrl+a", "BackSpace"}));
        // The 30 ms delay between keystrokes gives the dialog time to take each key.
        ASSERT_TRUE(Xdo({"type", "--delay", "30", "photo"}));
        ASSERT_TRUE(WaitFor([&] { return edit->text() == "photo"; }, 5000)) << edit->text().toStdString();
        ASSERT_TRUE(Xdo({"key", "Return"}));
        // Waits for the dialog to close after Return, so the script ends only once the dialog has
        // accepted.
        WaitFor([&] { return !save.Dialog() || !save.Dialog()->isVisible(); }, 5000);
    });
    EXPECT_TRUE(save.Execute());
    // The typed name gets the extension of the selected type and is joined to the initial folder.
    EXPECT_EQ(save.FileName, f.dir + "/photo.png");
    // The chosen filter index must come back unchanged when the type was not touched.
    EXPECT_EQ(save.FilterIndex, 7);

    // Open: a typed existing name.
    TOpenVivezUzDialog open;
    open.SetInitialDir(f.dir);
    OnShown(open, [&] {
        auto* edit = open.Dialog()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(edit);
        ASSERT_TRUE(ClickAt(edit, QPoint(10, edit->height() / 2)));
        ASSERT_TRUE(Xdo({"type", "--delay", "30", "two.tif"}));
        ASSERT_TRUE(WaitFor([&] { return edit->text() == "two.tif"; }, 5000)) << edit->text().toStdString();
        ASSERT_TRUE(Xdo({"key", "Return"}));
        WaitFor([&] { return !open.Dialog() || !open.Dialog()->isVisible(); }, 5000);
    });
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, f.dir + "/two.tif");
    // A single typed name yields a Files list holding exactly that path.
    EXPECT_EQ(open.Files, std::vector<std::string>{f.dir + "/two.tif"});
}

TEST(FileDialogX11, ChangingTheTypeRewritesTheExtension)
{
    Fixtures f;
    ASSERT_TRUE(f.ok);
    TVivezUzIO io;
    TSaveVivezUzDialog save;
    // Attaching io lets the dialog write the selected type into io's FILETYPE. The test waits for
    // that before changing the type.
    save.SetAttachedVivezUzIO(&io);
    save.SetInitialDir(f.dir);
    save.FileName = "photo.png";
    save.FilterIndex = 7;
    int typeChanges = 0;
    save.OnTypeChange = [&](TObject*) { ++typeChanges; };
    OnShown(save, [&] {
        auto* edit = save.Dialog()->findChild<QLineEdit*>("fileNameEdit");
        auto* combo = save.Dialog()->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_TRUE(edit && combo);
        // FILETYPE must first show the preset type, so the later ioTGA check proves the change
        // came from the combo.
        ASSERT_TRUE(WaitFor([&] { return io.Params().FILETYPE == ioPNG; }, 5000)) << "the watch never ran";
        // PNG's next entry is TGA.
        ASSERT_TRUE(ClickAt(combo, combo->rect().center()));
        // Down moves one entry in the open list and Return picks it.
        ASSERT_TRUE(Xdo({"key", "Down", "Return"}));
        ASSERT_TRUE(WaitFor([&] { return edit->text() == "photo.tga"; }, 5000)) << edit->text().toStdString();
        // One type change must raise OnTypeChange exactly once.
        EXPECT_EQ(typeChanges, 1);
        EXPECT_TRUE(WaitFor([&] { return io.Params().FILETYPE == ioTGA; }, 5000));
        EXPECT_TRUE(save.AdvancedButton->isEnabled());
        ASSERT_TRUE(ClickAt(edit, QPoint(10, edit->height() / 2)));
        // Return in the name field accepts the dialog with the rewritten name.
        ASSERT_TRUE(Xdo({"key", "Return"}));
    });
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, f.dir + "/photo.tga");
    // The index moved from 7 to 8, one entry down, matching the single Down key.
    EXPECT_EQ(save.FilterIndex, 8);
}

} // namespace
