// Folder and file helpers, scroll-bar calls, centring and the window search
// among owners.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imaging/core/ieinit.h"
#include "imaging/core/ieutils_sys.h"
#include "imaging/core/ieutils_ui.h"
#include "platform/base/Exceptions.h"
#include "platform/gui/Component.h"
#include "platform/gui/GraphicsQt.h"

namespace fs = std::filesystem;

namespace {

// Creates a unique folder under /tmp when constructed and removes it with everything in it when
// destroyed.
class Folder {
public:
    Folder()
    {
        char tmpl[] = "/tmp/dc-ieutils-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~Folder() { fs::remove_all(Path); }
    std::string Path;
};

}  // namespace

TEST(IEUtilsSys, ForceDirectoriesOnPosixPaths)
{
    Folder tmp;
    // The trailing slash is accepted, and both missing levels are created.
    IEForceDirectories(tmp.Path + "/a/b/");
    EXPECT_TRUE(IEDirectoryExists(tmp.Path + "/a"));
    EXPECT_TRUE(IEDirectoryExists(tmp.Path + "/a/b"));
    IEForceDirectories(tmp.Path + "/a/b/c");
    EXPECT_TRUE(IEDirectoryExists(tmp.Path + "/a/b/c"));
    IEForceDirectories("/");  // the root exists: nothing to do
    try {
        // An empty path throws an Exception with this message.
        IEForceDirectories("");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot Create Directory");
    }
    // A single relative name is made in the current folder.
    fs::path old = fs::current_path();
    // The working folder is changed only for this call and restored before the check.
    fs::current_path(tmp.Path);
    IEForceDirectories("rel");
    fs::current_path(old);
    EXPECT_TRUE(IEDirectoryExists(tmp.Path + "/rel"));
    // A file in the way: creation fails silently.
    std::ofstream(tmp.Path + "/file") << "12345";
    IEForceDirectories(tmp.Path + "/file/x");
    EXPECT_FALSE(IEDirectoryExists(tmp.Path + "/file/x"));

    // _getfilesize gives the byte count of a file, and -1 for a missing path or a folder.
    EXPECT_EQ(_getfilesize(tmp.Path + "/file"), 5);
    EXPECT_EQ(_getfilesize(tmp.Path + "/missing"), -1);
    EXPECT_EQ(_getfilesize(tmp.Path + "/a"), -1);
    EXPECT_FALSE(IEDirectoryExists(tmp.Path + "/file"));
}

TEST(IEUtilsUI, ScrollBarCallsUseTheSystemsRangeRules)
{
    QScrollArea area;
    QScrollBar* v = area.verticalScrollBar();
    TScrollInfo si;
    // Range 0 to 99 with a page of 10 and position 5.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 5;
    EXPECT_EQ(IESetScrollInfo(&area, SB_VERT, si, true, false), 5);
    EXPECT_EQ(v->maximum(), 90);  // the last position shows the last page
    EXPECT_EQ(v->pageStep(), 10);
    // Position 500 is clamped to 90, and the call returns the previous position, 5.
    EXPECT_EQ(IESetScrollPos(&area, SB_VERT, 500, true, true), 5);
    EXPECT_EQ(v->value(), 90);
    // With a page of 20 the maximum becomes 99 - 20 + 1 = 80.
    IESetSBPageSize(&area, SB_VERT, 20, true, false);
    EXPECT_EQ(v->maximum(), 80);
    // A range of 10 to 49 with the page of 20 gives a maximum of 49 - 20 + 1 = 30.
    EXPECT_TRUE(IESetScrollRange(&area, SB_VERT, 10, 49, true, false));
    EXPECT_EQ(v->minimum(), 10);
    EXPECT_EQ(v->maximum(), 30);

    EXPECT_TRUE(IEEnableScrollBar(&area, SB_BOTH, ESB_DISABLE_BOTH, false));
    EXPECT_FALSE(v->isEnabled());
    // Disabling only one direction leaves the bar as a whole enabled.
    EXPECT_TRUE(IEEnableScrollBar(&area, SB_VERT, ESB_DISABLE_LTUP, false));
    EXPECT_TRUE(v->isEnabled());
    IEShowScrollBar(&area, SB_BOTH, false, false);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A scroll bar control itself, and a window without bars.
    QScrollBar bar(Qt::Horizontal);
    // SB_CTL addresses the scroll bar widget itself. The returned 0 is its previous position.
    EXPECT_TRUE(IESetScrollRange(&bar, SB_CTL, 0, 9, false, false));
    EXPECT_EQ(IESetScrollPos(&bar, SB_CTL, 4, false, false), 0);
    EXPECT_EQ(bar.value(), 4);
    QWidget plain;
    // A widget without scroll bars reports failure, and a null window gives 0.
    EXPECT_FALSE(IESetScrollRange(&plain, SB_HORZ, 0, 9, false, false));
    EXPECT_EQ(IESetScrollPos(nullptr, SB_HORZ, 3, false, false), 0);
}

TEST(IEUtilsUI, CenterWindowAndRemoteSession)
{
    QWidget w;
    w.resize(200, 90);
    QRect s = QGuiApplication::primaryScreen()->geometry();
    IECenterWindow(&w);
    // The window is centred horizontally and placed a third of the way down, measured by its frame
    // size.
    EXPECT_EQ(w.pos(), QPoint((s.width() - w.frameGeometry().width()) / 2, (s.height() - w.frameGeometry().height()) / 3));
    QWidget* centred = nullptr;
    // Once IEDefDialogCenter is set, IECenterWindow hands the widget to it. It is reset right
    // after so later tests see the default.
    IEDefDialogCenter = [&](QWidget* d) { centred = d; };
    IECenterWindow(&w);
    IEDefDialogCenter = nullptr;
    EXPECT_EQ(centred, &w);

    // Both SSH variables are copied first so they can be restored at the end of the test.
    const char* savedConn = std::getenv("SSH_CONNECTION");
    const char* savedClient = std::getenv("SSH_CLIENT");
    std::string conn = savedConn ? savedConn : "", client = savedClient ? savedClient : "";
    unsetenv("SSH_CONNECTION");
    unsetenv("SSH_CLIENT");
    // With neither variable set the session is local; SSH_CONNECTION alone is enough to make it
    // remote.
    EXPECT_FALSE(IEIsRemoteSession());
    setenv("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22", 1);
    EXPECT_TRUE(IEIsRemoteSession());
    unsetenv("SSH_CONNECTION");
    if (savedConn)
        setenv("SSH_CONNECTION", conn.c_str(), 1);
    if (savedClient)
        setenv("SSH_CLIENT", client.c_str(), 1);
}

TEST(IEUtilsUI, FindHandleStopsAtTheFirstWindow)
{
    QWidget outer;
    auto* form = new QWidget(&outer);
    auto* component = new TComponent(form);
    // winId creates a native window for the outer widget only.
    outer.winId();  // the outer window exists, the form's does not
    EXPECT_FALSE(form->testAttribute(Qt::WA_WState_Created));
    // The search stops at the component's first widget owner, the form, and returns nothing while
    // the form has no native window, even though the outer one has.
    EXPECT_EQ(IEFindHandle(component), nullptr);
    form->winId();
    EXPECT_EQ(IEFindHandle(component), form);
    TComponent loose;
    // A component without an owner, and a null one, both give nullptr.
    EXPECT_EQ(IEFindHandle(&loose), nullptr);
    EXPECT_EQ(IEFindHandle(nullptr), nullptr);
}
