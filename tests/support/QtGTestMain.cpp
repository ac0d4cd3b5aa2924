// gtest entry point for tests that need Qt: runs every test inside a QApplication
// on the offscreen platform, so widgets, timers and coroutines work.
#include <QApplication>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <cstdlib>
#include <ctime>
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef _WIN32
    // The C runtime reads TZ in a form of its own; without it local time is the system's zone,
    // which wine takes from the TZ that its Unix side sees.
    _putenv_s("TZ", "");
    _tzset();
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
