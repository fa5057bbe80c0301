// Common main of the test programs: a Qt application object (offscreen unless
// the test program runs on the X session), then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* x11 = std::getenv("DC_X11");
    if (!x11 || std::strcmp(x11, "1") != 0)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
