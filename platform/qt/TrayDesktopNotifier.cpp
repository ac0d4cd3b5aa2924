#include "platform/qt/TrayDesktopNotifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <utility>

TrayDesktopNotifier::TrayDesktopNotifier(QIcon icon)
    : m_icon(icon.isNull() ? QApplication::windowIcon() : std::move(icon))
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { close(NotificationEvent::Closed); });
}

TrayDesktopNotifier::~TrayDesktopNotifier() { delete m_tray; }

bool TrayDesktopNotifier::setup(const QString& appId, const QString&)
{
    m_appId = appId;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayDesktopNotifier::show(const QString& title, const QString& body, NotificationHandler handler)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    close(NotificationEvent::Closed);
    m_tray = new QSystemTrayIcon(m_icon.isNull() ? QApplication::windowIcon() : m_icon);
    m_tray->setToolTip(title);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_handler)
            m_handler(NotificationEvent::Clicked, {});
        close(NotificationEvent::Closed);
    });
    m_tray->show();
    // The tray shows plain text.
    m_tray->showMessage(title, body, QSystemTrayIcon::Information, kDisplayMs);
    m_handler = std::move(handler);
    m_expiry.start(kDisplayMs);
    if (m_handler)
        m_handler(NotificationEvent::Shown, {});
}

void TrayDesktopNotifier::close(NotificationEvent event)
{
    if (!m_tray)
        return;
    m_expiry.stop();
    m_tray->hide();
    m_tray->deleteLater();
    m_tray = nullptr;
    if (NotificationHandler handler = std::exchange(m_handler, {}))
        handler(event, {});
}
