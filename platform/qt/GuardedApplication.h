#pragma once

#include "platform/IEventGuard.h"

#include <QApplication>

// The application object of the host. Event delivery is guarded: an exception that escapes
// an event handler goes to the handler the application registered, and the event loop goes on.
class GuardedApplication final : public QApplication, public IEventGuard {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
    void setUncaughtHandler(Handler handler) override;

private:
    Handler m_handler = nullptr;
};
