#pragma once

#include "platform/IAlertBox.h"
#include "platform/IBadge.h"
#include "platform/IDesktopNotifier.h"
#include "platform/ISoundPlayer.h"

#include <QString>

struct PlatformRegistrar;

// A test seam, off unless the environment variable BENCHLY_RECORD_SERVICES names a file: the
// engine then hands the application this recorder in place of the desktop notifier, the alert
// box, the sound player and the badge. Each call is passed on to the real service and appended
// to that file as one UTF-8 line ("notifier show <title>", "notifier event shown",
// "alert show <title>", "alert closed", "sound play <resource>", "badge <label>"), so that a
// test can see the alerts where the system shows none (wine plays no sound and draws no
// task-bar overlay). Users never set the variable; without it nothing here is created.
class ServiceRecorder final : public IDesktopNotifier, public IAlertBox, public ISoundPlayer, public IBadge {
public:
    // The file named by BENCHLY_RECORD_SERVICES, or "" when the recording is off.
    static QString recordFile();

    explicit ServiceRecorder(QString file);
    ServiceRecorder(const ServiceRecorder&) = delete;
    ServiceRecorder& operator=(const ServiceRecorder&) = delete;

    // Puts the recorder in front of the services of `services` that are present.
    void wrap(PlatformRegistrar& services);

    bool setup(const QString& appId, const QString& shortcutPolicy) override;
    void show(const QString& title, const QString& body, NotificationHandler handler) override;
    void show(const QString& title, const QString& text, std::function<void()> closed) override;
    void play(const QString& resourcePath) override;
    void setLabel(const QString& label) override;

private:
    void record(const QString& line) const;

    QString m_file;
    IDesktopNotifier* m_notifier = nullptr;
    IAlertBox* m_alertBox = nullptr;
    ISoundPlayer* m_soundPlayer = nullptr;
    IBadge* m_badge = nullptr;
};
