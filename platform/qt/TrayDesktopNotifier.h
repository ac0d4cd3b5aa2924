#pragma once

#include "platform/IDesktopNotifier.h"

#include <QIcon>
#include <QObject>
#include <QTimer>

class QSystemTrayIcon;

// Desktop notifications as messages of an icon in the system tray (the notification area on
// Windows), for systems without the freedesktop notification service. Only the latest message
// is open: showing one is "shown", a click on it is "clicked", and it is "closed" when its
// display time ends or the next message replaces it. The tray icon exists only while a message
// is open; it is the given icon, else the application's window icon, else (on Windows) the
// program's own icon, else the style's information icon: the tray shows no icon-less entry.
class TrayDesktopNotifier final : public QObject, public IDesktopNotifier {
public:
    explicit TrayDesktopNotifier(QIcon icon = {}, int displayMs = kDisplayMs);
    ~TrayDesktopNotifier() override;

    // Nothing to register: the identifier is kept, and the set-up succeeds when the system has
    // a tray.
    bool setup(const QString& appId, const QString& shortcutPolicy) override;
    void show(const QString& title, const QString& body, NotificationHandler handler = {}) override;

    QString appId() const { return m_appId; }
    // The icon a message is shown with.
    QIcon trayIcon() const;
    static constexpr int kDisplayMs = 10000;

private:
    void close(NotificationEvent event);

    QIcon m_icon;
    int m_displayMs;
    QString m_appId;
    QSystemTrayIcon* m_tray = nullptr;
    NotificationHandler m_handler;
    QTimer m_expiry;
};
