// gtest entry point for the D-Bus tests: every run gets a private session bus of its own, so
// the tests never touch the desktop's bus. The program starts itself again under
// dbus-run-session, which sets DBUS_SESSION_BUS_ADDRESS for it.
#include "platform/qt/GuardedApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("BENCHLY_TEST_PRIVATE_BUS")) {
        setenv("BENCHLY_TEST_PRIVATE_BUS", "1", 1);
        std::vector<char*> command { const_cast<char*>("dbus-run-session"), const_cast<char*>("--") };
        command.insert(command.end(), argv, argv + argc);
        command.push_back(nullptr);
        execvp(command[0], command.data());
        std::perror("cannot start dbus-run-session");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
