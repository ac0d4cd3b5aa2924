// fake_screen_saver: plays org.freedesktop.ScreenSaver on the session bus for the end-to-end
// test, driven by lines on standard input: "lock", "unlock", "idle MILLISECONDS", "quit".
// Prints "ready" once it owns the name and "ok" after each command.
#include "support/FakeScreenSaver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    FakeScreenSaver screenSaver;
    if (!screenSaver.isRegistered()) {
        std::cerr << "fake_screen_saver: cannot take org.freedesktop.ScreenSaver on the session bus\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        if (line == "lock")
            screenSaver.setActive(true);
        else if (line == "unlock")
            screenSaver.setActive(false);
        else if (line.rfind("idle ", 0) == 0)
            screenSaver.idleMs = quint32(std::stoul(line.substr(5)));
        std::cout << "ok " << line << std::endl;
    });
    return application.exec();
}
