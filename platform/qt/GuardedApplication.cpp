/*
 * Catches exceptions that escape event handlers at notify, the point all event delivery passes
 * through, before they can unwind into Qt's event loop.
 */
#include "GuardedApplication.h"

#include <iostream>

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_handler) {
            m_handler(std::current_exception());
        } else {
            std::cerr << "benchly: an event handler failed with an uncaught exception\n";
        }
        // Reports the event as not handled.
        return false;
    }
}

void GuardedApplication::setUncaughtHandler(Handler handler) { m_handler = handler; }
