/*
 * Stands between the application and the real services and writes down what passes. wrap() moves
 * each service pointer it finds into a member and puts this object in its slot; later calls append
 * a line and then go to the kept service. The forwarding methods use those members unchecked, so
 * they may be called only for services that wrap() found.
 */
#include "ServiceRecorder.h"

#include "platform/PlatformRegistrar.h"

#include <QFile>

QString ServiceRecorder::recordFile() { return qEnvironmentVariable("BENCHLY_RECORD_SERVICES"); }

ServiceRecorder::ServiceRecorder(QString file)
    : m_file(std::move(file))
{ }

namespace {

// Keeps the service of `slot` in `wrapped` and puts `recorder` in its place, when there is one.
template <typename Service> void putInFront(Service*& slot, Service*& wrapped, Service* recorder)
{
    // An absent service stays null, so the application still sees that it is missing.
    if (!slot)
        return;
    // Kept before the slot is overwritten. Wrapping the same slots twice would keep the recorder
    // as its own target, and its calls would never end.
    wrapped = slot;
    slot = recorder;
}

} // namespace

void ServiceRecorder::wrap(PlatformRegistrar& services)
{
    putInFront<IDesktopNotifier>(services.desktopNotifier, m_notifier, this);
    putInFront<IAlertBox>(services.alertBox, m_alertBox, this);
    putInFront<ISoundPlayer>(services.soundPlayer, m_soundPlayer, this);
    putInFront<IBadge>(services.badge, m_badge, this);
}

void ServiceRecorder::record(const QString& line) const
{
    // Opened for each line, so that the file is complete whenever the test reads it.
    QFile file(m_file);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

bool ServiceRecorder::setup(const QString& appId, const QString& shortcutPolicy)
{
    record(QStringLiteral("notifier setup ") + appId);
    return m_notifier->setup(appId, shortcutPolicy);
}

void ServiceRecorder::show(const QString& title, const QString& body, NotificationHandler handler)
{
    record(QStringLiteral("notifier show ") + title);
    // The callback uses `this`, so the recorder must outlive the notifications it passed on.
    m_notifier->show(title, body, [this, handler](NotificationEvent event, const QString& actionKey) {
        static const char* const names[] = { "shown", "closed", "clicked", "action" };
        // The event's number is the index, so the names must follow the order of NotificationEvent
        // and cover all its values.
        record(QStringLiteral("notifier event ") + QLatin1String(names[int(event)]));
        if (handler)
            handler(event, actionKey);
    });
}

void ServiceRecorder::show(const QString& title, const QString& text, std::function<void()> closed)
{
    record(QStringLiteral("alert show ") + title);
    // The closing is recorded even when the caller gave no callback.
    m_alertBox->show(title, text, [this, closed] {
        record(QStringLiteral("alert closed"));
        if (closed)
            closed();
    });
}

void ServiceRecorder::play(const QString& resourcePath)
{
    record(QStringLiteral("sound play ") + resourcePath);
    m_soundPlayer->play(resourcePath);
}

void ServiceRecorder::setLabel(const QString& label)
{
    record(QStringLiteral("badge ") + label);
    m_badge->setLabel(label);
}
