#pragma once

#include <QString>

#include <functional>

// What happens to one notification shown by IDesktopNotifier.
enum class NotificationEvent {
    Shown, // the notification service took it
    Closed, // it was closed (expired, dismissed or closed by the service)
    Clicked, // the user clicked the notification itself
    Action, // the user chose one of its actions (actionKey names it)
};

// Receives the events of one notification; runs on the UI thread.
using NotificationHandler = std::function<void(NotificationEvent event, const QString& actionKey)>;

// System notifications (the desktop's notification service).
class IDesktopNotifier {
public:
    virtual ~IDesktopNotifier() = default;

    // Registers the application with the notification service under a reverse-domain
    // identifier. shortcutPolicy matters only where the system needs a start-menu shortcut
    // ("requireCreate"); elsewhere the set-up counts as done. Returns whether it succeeded.
    virtual bool setup(const QString& appId, const QString& shortcutPolicy) = 0;
    // Shows a notification without waiting. Title and body are plain text. The handler hears
    // the events of this notification only; it may be empty. Where no notification service
    // answers nothing is shown and the handler hears nothing.
    virtual void show(const QString& title, const QString& body, NotificationHandler handler = {}) = 0;
};
