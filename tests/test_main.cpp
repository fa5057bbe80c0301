// Common main of the test programs: a Qt application object (offscreen unless
// the test program runs on the X session), then GoogleTest, with a watchdog
// for modal windows.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

namespace {

// A modal window (or pop-up menu) that nobody closes keeps a test in its own
// event loop for ever. The watchdog runs in every event loop, nested ones
// included: once the same modal window has been up for the bound, it fails
// the running test, naming the window, and closes it so that the test goes on
// to its end.
class TModalWatchdog : public ::testing::EmptyTestEventListener {
public:
    static constexpr int BoundMs = 30000;

    TModalWatchdog()
    {
        FTimer.setInterval(250);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Check(); });
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        FWatched = nullptr;
        FTimer.start();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { FTimer.stop(); }

private:
    void Check()
    {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (w != FWatched) {
            FWatched = w;
            FSince.start();
            return;
        }
        if (!w || FSince.elapsed() < BoundMs)
            return;
        ADD_FAILURE() << "modal window \"" << w->windowTitle().toStdString() << "\" ("
                      << w->metaObject()->className() << ", " << w->objectName().toStdString() << ") still open after "
                      << BoundMs / 1000 << " s: closed by the watchdog";
        FWatched = nullptr;
        // Hiding ends the modal loops of dialogs and of forms run modally
        // alike; a dialog is rejected first so that its exec() says so.
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        if (w->isVisible())
            w->hide();
    }

    QTimer FTimer;
    QPointer<QWidget> FWatched;
    QElapsedTimer FSince;
};

} // namespace

int main(int argc, char** argv)
{
    const char* x11 = std::getenv("DC_X11");
    if (!x11 || std::strcmp(x11, "1") != 0)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* watchdog = new TModalWatchdog;
    listeners.Append(watchdog);
    const int result = RUN_ALL_TESTS();
    // Its timer goes before the application object does.
    delete listeners.Release(watchdog);
    return result;
}
