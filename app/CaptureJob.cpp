/*
 * Carries a capture from picture to child window. Run hands the picture to the child, releases it
 * and calls Shown, then runs AutoSaveImage before AutoPrintImage. The save can set the caption
 * before the print runs. Both read the current options from the window and act on its active
 * child, and each turns an exception or a false result into its own message.
 */
#include "app/CaptureJob.h"

#include <QCursor>
#include <QGuiApplication>

#include "app/AutoSave.h"
#include "platform/base/Files.h"
#include "platform/gui/Graphics.h"

void TCaptureJob::Run(std::unique_ptr<TBitmap> Picture, ICaptureChild& Child, const std::function<void()>& Shown)
{
    if (!Picture)
        return;
    Picture->SetPixelFormat(pf24bit);
    Child.AssignPicture(*Picture);
    // The picture is released here, before the save and the print run, rather than at return.
    Picture.reset();
    if (Shown)
        Shown();
    AutoSaveImage();
    AutoPrintImage();
}

void TCaptureJob::AutoSaveImage()
{
    const TCaptureOptions o = FWindow.Options();
    if (!o.SaveCaptured)
        return;
    bool saved = false;
    try {
        ICaptureChild* child = FWindow.ActiveCaptureChild();
        // No active child, or an empty folder, counts as a failed save and gives the message.
        if (child && !o.DefaultFolder.empty()) {
            const QDateTime now = FWindow.CaptureTime();
            TAutoSaveNameParts p;
            p.Caption = child->Caption();
            p.Pattern = o.SaveFileName;
            p.FileFormat = o.FileFormat;
            p.Folder = o.DefaultFolder;
            p.Year = now.date().year();
            p.Month = now.date().month();
            p.Day = now.date().day();
            p.Hour = now.time().hour();
            p.Minute = now.time().minute();
            p.Second = now.time().second();
            p.ShortDate = FWindow.CaptureLocale().toString(now.date(), QLocale::ShortFormat).toStdString();
            // Counter is the number of child windows, so with three open a pattern-0 name ends in
            // -3.
            p.Counter = FWindow.MDIChildCount();
            // An earlier capture of the same name is kept: the new one takes
            // the next free "-2", "-3" ... name.
            const std::string path = FreeFileName(AutoSaveFileName(p), FileExists);
            if (FWindow.SaveChildImage(*child, path)) {
                child->SetCaption(path);
                saved = true;
            }
        }
    } catch (...) {
        saved = false;
    }
    if (!saved)
        FWindow.CaptureMessage("Cannot AutoSave Image.");
}

void TCaptureJob::AutoPrintImage()
{
    const TCaptureOptions o = FWindow.Options();
    if (!o.PrintCaptured)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool printed = false;
    try {
        if (ICaptureChild* child = FWindow.ActiveCaptureChild())
            printed = child->PrintImage(o);
    } catch (...) {
        printed = false;
    }
    // The cursor is restored after the try, so an exception in printing cannot leave the wait
    // cursor on.
    QGuiApplication::restoreOverrideCursor();
    if (!printed)
        FWindow.CaptureMessage("Cannot AutoPrint Image.");
}
