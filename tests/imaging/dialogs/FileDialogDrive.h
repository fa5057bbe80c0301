// Driving the library's open and save dialogs with real events, shared by
// the dialogs' and the program's X tests; each passes its own bounded wait
// (which keeps the event loop running) and does its own clicks.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "imaging/dialogs/iefiledlg.h"

namespace FileDialogDrive {

// True once Done holds; false after Ms milliseconds.
using TWait = std::function<bool(const std::function<bool()>& Done, int Ms)>;

// Runs Script inside the dialog's next modal run, once the dialog is on
// screen and active; the dialog is cancelled after the script when it is
// still up, so that a failing script never leaves it waiting.
inline void OnShown(TOpenVivezUzDialog& Dlg, TWait Wait, std::function<void()> Script)
{
    Dlg.OnShow = [&Dlg, Wait, Script](TObject*) {
        QTimer::singleShot(0, Dlg.Dialog(), [&Dlg, Wait, Script] {
            Dlg.OnShow = nullptr;
            QFileDialog* d = Dlg.Dialog();
            d->resize(1000, 600);
            const bool shown = Wait([&] { return d->windowHandle() && d->windowHandle()->isExposed(); }, 10000);
            d->activateWindow();
            d->raise();
            const bool active = Wait([&] { return d->isActiveWindow(); }, 5000);
            Wait([] { return false; }, 200);
            EXPECT_TRUE(shown && active) << "the dialog never came up";
            if (shown && active)
                Script();
            if (Dlg.Dialog() && Dlg.Dialog()->isVisible())
                Dlg.Dialog()->reject();
        });
    };
}

// Where to click Name's row in the dialog's visible file list: the list's
// viewport and the point in it, once the row is listed (scrolled into view).
inline bool FileRowPoint(QFileDialog* D, const QString& Name, const TWait& Wait, QWidget*& Viewport, QPoint& At)
{
    QAbstractItemView* view = nullptr;
    for (auto* v : D->findChildren<QAbstractItemView*>())
        if (v->isVisible() && (v->objectName() == "listView" || v->objectName() == "treeView"))
            view = v;
    if (!view)
        return false;
    QModelIndex index;
    const bool found = Wait(
        [&] {
            QAbstractItemModel* m = view->model();
            for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                const QModelIndex i = m->index(r, 0, view->rootIndex());
                if (i.data().toString() == Name) {
                    index = i;
                    return true;
                }
            }
            return false;
        },
        10000);
    if (!found)
        return false;
    view->scrollTo(index);
    Wait([] { return false; }, 100);
    const QRect r = view->visualRect(index);
    Viewport = view->viewport();
    At = QPoint(r.left() + 20, r.center().y());
    return true;
}

} // namespace FileDialogDrive
