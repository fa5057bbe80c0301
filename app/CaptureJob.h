// The work after a capture, apart from any window: the picture goes into the
// new child window, then the automatic save and the automatic print, each
// reporting its own failure. The main window stands behind ICaptureWindow and
// a child behind ICaptureChild, so the job also runs without widgets.
#pragma once

#include <QDateTime>
#include <QLocale>

#include <functional>
#include <memory>
#include <string>

class TBitmap;

// The options the main window's roads read from the options dialog.
struct TCaptureOptions {
    bool SaveCaptured = false;
    int SaveFileName = 0;
    int FileFormat = 1;
    std::string DefaultFolder;
    bool PrintCaptured = false;
    int Printer = -1;
    int VerticalPos = 1;
    int HorizontalPos = 1;
    int Size = 0;
    int ImageWidth = 1024;
    int ImageHeight = 768;
    int ClickClose = 1;
    int ClickMinimize = 0;
};

// A child window as the capture job sees it.
class ICaptureChild {
public:
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& Value) = 0;
    // Shows Picture in the child's image view.
    virtual void AssignPicture(TBitmap& Picture) = 0;
    // Saves the child's image to Path; false when nothing was written.
    virtual bool SaveImage(const std::string& Path) = 0;
    // Prints the child's image on the options' printer at their position and
    // size; false when it could not be printed.
    virtual bool PrintImage(const TCaptureOptions& Options) = 0;

protected:
    ~ICaptureChild() = default;
};

// The main window as the capture job sees it.
class ICaptureWindow {
public:
    virtual TCaptureOptions Options() const = 0;
    // The active child window; nil when there is none.
    virtual ICaptureChild* ActiveCaptureChild() const = 0;
    virtual int MDIChildCount() const = 0;
    virtual QDateTime CaptureTime() const = 0;
    // The locale of the short date in automatic save names.
    virtual QLocale CaptureLocale() const = 0;
    // Saves Child's image to Path; false when nothing was written.
    virtual bool SaveChildImage(ICaptureChild& Child, const std::string& Path) = 0;
    virtual void CaptureMessage(const std::string& Text) = 0;

protected:
    ~ICaptureWindow() = default;
};

class TCaptureJob {
public:
    explicit TCaptureJob(ICaptureWindow& Window) : FWindow(Window) {}
    virtual ~TCaptureJob() = default;

    // The road of a capture into Child: nothing more for a cancelled capture
    // (no Picture); else the picture, made 24-bit, goes into the child, Shown
    // runs (the window's status text, repaint and commands), then the
    // automatic save and the automatic print.
    void Run(std::unique_ptr<TBitmap> Picture, ICaptureChild& Child, const std::function<void()>& Shown);

    // With the options' automatic save on: the active child's image saved in
    // the options' folder under their name rule (a name already taken gets
    // the next free "-2", "-3" ...); the path becomes the child's caption.
    // "Cannot AutoSave Image." when it could not be saved.
    virtual void AutoSaveImage();
    // With the options' automatic print on: the active child's image printed
    // under the wait cursor; "Cannot AutoPrint Image." when it could not be.
    virtual void AutoPrintImage();

private:
    ICaptureWindow& FWindow;
};
