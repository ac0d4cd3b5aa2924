#pragma once

#include <QString>

// Receives what happens to the notifications shown by IDesktopNotifier.
class INotificationListener {
public:
    virtual ~INotificationListener() = default;
    virtual void onNotificationShown(quint32 /*id*/) {}
    virtual void onNotificationClosed(quint32 /*id*/) {}
    virtual void onNotificationAction(quint32 /*id*/, const QString& /*actionKey*/) {}
};

// System notifications (the desktop's notification service).
class IDesktopNotifier {
public:
    virtual ~IDesktopNotifier() = default;

    // Registers the application with the notification service under a reverse-domain
    // identifier. shortcutPolicy matters only where the system needs a start-menu shortcut
    // ("requireCreate"); elsewhere the set-up counts as done. Returns whether it succeeded.
    virtual bool setup(const QString& appId, const QString& shortcutPolicy) = 0;
    // Shows a notification without waiting; the listener hears its id once it is shown.
    virtual void show(const QString& title, const QString& body) = 0;

    virtual void setListener(INotificationListener* listener) = 0;
};
