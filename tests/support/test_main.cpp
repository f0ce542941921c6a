// Test entry point shared by all test programs. Qt is started headless (the offscreen
// platform) before anything else, because test discovery may run the binaries outside
// ctest's environment.
#include <QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
