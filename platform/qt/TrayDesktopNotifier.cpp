/*
 * Shows one message at a time through a tray icon made for it. show() ends the open message,
 * creates the icon and starts the expiry timer; a click, the timer or the next show() leads to
 * close(), which removes the icon and reports to the handler. m_tray is non-null exactly while a
 * message is open.
 */
#include "platform/qt/TrayDesktopNotifier.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The first icon of the running program's file (the product icon of benchly.exe).
QIcon programIcon()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut off, so it is not used.
    if (length == 0 || length >= MAX_PATH)
        return {};
    HICON icon = nullptr;
    if (ExtractIconExW(path, 0, &icon, nullptr, 1) == 0 || !icon)
        return {};
    const QImage image = QImage::fromHICON(icon);
    // fromHICON() has copied the pixels, so the handle can be released before the image is used.
    DestroyIcon(icon);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
#endif

} // namespace

TrayDesktopNotifier::TrayDesktopNotifier(QIcon icon, int displayMs)
    : m_icon(std::move(icon))
    , m_displayMs(displayMs)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { close(NotificationEvent::Closed); });
}

// Removes an open icon at once and without telling the handler.
TrayDesktopNotifier::~TrayDesktopNotifier() { delete m_tray; }

bool TrayDesktopNotifier::setup(const QString& appId, const QString&)
{
    m_appId = appId;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayDesktopNotifier::show(const QString& title, const QString& body, NotificationHandler handler)
{
    // Without a tray the handler is never called.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The replaced message's handler hears Closed before the new message is shown.
    close(NotificationEvent::Closed);
    m_tray = new QSystemTrayIcon(trayIcon());
    m_tray->setToolTip(title);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_handler)
            m_handler(NotificationEvent::Clicked, {});
        // A click therefore reports Clicked and then Closed.
        close(NotificationEvent::Closed);
    });
    m_tray->show();
    // The tray shows plain text.
    m_tray->showMessage(title, body, QSystemTrayIcon::Information, m_displayMs);
    m_handler = std::move(handler);
    m_expiry.start(m_displayMs);
    if (m_handler)
        m_handler(NotificationEvent::Shown, {});
}

QIcon TrayDesktopNotifier::trayIcon() const
{
    if (!m_icon.isNull())
        return m_icon;
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
#ifdef Q_OS_WIN
    if (QIcon icon = programIcon(); !icon.isNull())
        return icon;
#endif
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

void TrayDesktopNotifier::close(NotificationEvent event)
{
    if (!m_tray)
        return;
    m_expiry.stop();
    m_tray->hide();
    // close() can run inside this icon's own messageClicked signal, so deletion waits for the
    // event loop.
    m_tray->deleteLater();
    m_tray = nullptr;
    // The handler is taken out before the call, so it hears Closed once, and a close() made from
    // inside it finds no tray and returns.
    if (NotificationHandler handler = std::exchange(m_handler, {}))
        handler(event, {});
}
