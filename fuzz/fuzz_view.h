// The offscreen application and the one image view that the fuzz targets of
// the view's readers share, made on first use.
#pragma once

#include <QApplication>
#include <QWidget>

#include <cstdlib>

#include "imaging/view/vivezuzview.h"

inline TVivezUzView* FuzzView(const char* Name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(Name), nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QApplication app(argc, argv);
    static QWidget host;
    static TVivezUzView* view = [] {
        host.resize(64, 48);
        auto* v = new TVivezUzView(&host);
        v->setGeometry(0, 0, 64, 48);
        return v;
    }();
    (void)offscreen;
    return view;
}
