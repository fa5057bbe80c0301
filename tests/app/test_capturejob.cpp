// The work after a capture, run without any window: a scripted main window
// and child record what the capture job asks of them.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/CaptureJob.h"
#include "platform/gui/Graphics.h"

namespace {

// How a scripted step ends: it succeeds, it reports failure by returning false, or it throws.
enum class TFault { None, Fails, Throws };

// Records caption changes, picture assignments and print requests in the window's log, in the
// order the job makes them.
class TFakeChild : public ICaptureChild {
public:
    explicit TFakeChild(std::vector<std::string>& Log) : FLog(Log) {}
    std::string Title = "Capture Desktop";
    TFault Print = TFault::None;

    std::string Caption() const override { return Title; }
    void SetCaption(const std::string& Value) override
    {
        FLog.push_back("caption:" + Value);
        Title = Value;
    }
    void AssignPicture(TBitmap& Picture) override
    {
        // Logs 24 only for a 24-bit picture, otherwise 0, followed by the size, so the log shows
        // what format the child received.
        FLog.push_back("assign:" + std::to_string(Picture.PixelFormat() == pf24bit ? 24 : 0) + ":" +
                       std::to_string(Picture.Width()) + "x" + std::to_string(Picture.Height()));
    }
    bool SaveImage(const std::string&) override { return true; }
    bool PrintImage(const TCaptureOptions& Options) override
    {
        FLog.push_back("print:" + std::to_string(Options.Printer));
        if (Print == TFault::Throws)
            throw std::runtime_error("no printer");
        // Only None returns true, Fails returns false, and Throws never gets here.
        return Print == TFault::None;
    }

private:
    // Refers to the window's log, so the child's entries and the window's entries interleave in
    // one sequence.
    std::vector<std::string>& FLog;
};

class TFakeWindow : public ICaptureWindow {
public:
    std::vector<std::string> Log;
    TCaptureOptions Opts;
    // Child is declared after Log, so Log is already constructed when Child binds to it.
    TFakeChild Child{Log};
    bool HasChild = true;
    TFault Save = TFault::None;

    TCaptureOptions Options() const override { return Opts; }
    // The const_cast lets the const accessor hand out the mutable child, and HasChild false stands
    // for a window with no active child.
    ICaptureChild* ActiveCaptureChild() const override { return HasChild ? const_cast<TFakeChild*>(&Child) : nullptr; }
    // The fixed child count, capture time and US English locale make the generated file names
    // predictable.
    int MDIChildCount() const override { return 3; }
    QDateTime CaptureTime() const override { return QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9)); }
    QLocale CaptureLocale() const override { return QLocale(QLocale::English, QLocale::UnitedStates); }
    bool SaveChildImage(ICaptureChild&, const std::string& Path) override
    {
        Log.push_back("save:" + Path);
        if (Save == TFault::Throws)
            throw std::runtime_error("disk gone");
        // Follows the same rule as PrintImage: true only for None, false for Fails.
        return Save == TFault::None;
    }
    void CaptureMessage(const std::string& Text) override { Log.push_back("message:" + Text); }
};

// The picture is 32-bit on purpose, so the expected "assign:24" shows that the job converts it to
// 24 bits before handing it on.
std::unique_ptr<TBitmap> Picture(int32_t Width, int32_t Height)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(Width, Height);
    return b;
}

}  // namespace

TEST(CaptureJob, PictureGoesInThenTheWindowShowsItThenSaveThenPrint)
{
    TFakeWindow w;
    w.Opts.SaveCaptured = true;
    w.Opts.DefaultFolder = "/nowhere";
    w.Opts.SaveFileName = 2;
    w.Opts.FileFormat = 5;
    w.Opts.PrintCaptured = true;
    w.Opts.Printer = 2;
    TCaptureJob job(w);
    // Run hands the picture to the child, then calls the callback, then saves and prints, in the
    // order the expected log lists.
    job.Run(Picture(3, 2), w.Child, [&] { w.Log.push_back("shown"); });
    // The saved name joins DefaultFolder with a name built from the fixed capture time and the
    // child count 3, plus .png for FileFormat 5, and after the save the caption becomes that path.
    const std::vector<std::string> expected = {"assign:24:3x2",
                                               "shown",
                                               "save:/nowhere/3_5_24-140309-3.png",
                                               "caption:/nowhere/3_5_24-140309-3.png",
                                               "print:2"};
    EXPECT_EQ(w.Log, expected);
    // No wait cursor may be left on after the job.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A cancelled capture: nothing at all, not even the window's part.
    w.Log.clear();
    // A null picture means the capture was cancelled: nothing is assigned, saved or printed, and
    // the callback is never called.
    job.Run(nullptr, w.Child, [&] { w.Log.push_back("shown"); });
    EXPECT_TRUE(w.Log.empty());
}

TEST(CaptureJob, EachFailureHasItsMessageAndTheOtherStepStillRuns)
{
    struct Case {
        const char* Name;
        bool SaveOn, PrintOn, HasChild;
        std::string Folder;
        TFault Save, Print;
        std::vector<std::string> Expected;
    };
    // With SaveFileName and FileFormat left at their defaults, the name comes from the child's
    // caption, the capture time and the child count, with a .gif extension.
    const std::string saved = "save:/f/Capture Desktop-20240305-140309-3.gif";
    // A missing child or an empty folder fails before any save is tried, while a save that returns
    // false or throws is still logged before its message.
    const Case cases[] = {
        {"both off", false, false, true, "/f", TFault::None, TFault::None, {}},
        {"no active child", true, true, false, "/f", TFault::None, TFault::None,
         {"message:Cannot AutoSave Image.", "message:Cannot AutoPrint Image."}},
        {"no folder", true, false, true, "", TFault::None, TFault::None, {"message:Cannot AutoSave Image."}},
        {"save writes nothing", true, true, true, "/f", TFault::Fails, TFault::None,
         {saved, "message:Cannot AutoSave Image.", "print:-1"}},
        {"save throws", true, true, true, "/f", TFault::Throws, TFault::None,
         {saved, "message:Cannot AutoSave Image.", "print:-1"}},
        {"print fails", false, true, true, "/f", TFault::None, TFault::Fails,
         {"print:-1", "message:Cannot AutoPrint Image."}},
        {"print throws", false, true, true, "/f", TFault::None, TFault::Throws,
         {"print:-1", "message:Cannot AutoPrint Image."}},
    };
    // AutoSaveImage and AutoPrintImage are called directly, so a failed save is still followed by
    // the print, and "print:-1" is the default Printer option.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeWindow w;
        w.Opts.SaveCaptured = c.SaveOn;
        w.Opts.PrintCaptured = c.PrintOn;
        w.Opts.DefaultFolder = c.Folder;
        w.HasChild = c.HasChild;
        w.Save = c.Save;
        w.Child.Print = c.Print;
        TCaptureJob job(w);
        job.AutoSaveImage();
        job.AutoPrintImage();
        EXPECT_EQ(w.Log, c.Expected);
        // No case saves successfully, so the caption is never replaced by a path.
        EXPECT_EQ(w.Child.Title, "Capture Desktop");
        // The wait cursor never outlives the print.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}
