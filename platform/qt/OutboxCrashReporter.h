#pragma once

#include "platform/ICrashReporter.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

// Writes each report as one JSON file into an outbox folder (by default defaultOutboxDir()) and, when a DSN is
// configured, posts the same JSON to it in the background. A report that cannot be posted stays in the outbox.
class OutboxCrashReporter final : public QObject, public ICrashReporter {
    Q_OBJECT
public:
    // An empty outboxDir means the default folder, resolved when init() runs.
    explicit OutboxCrashReporter(QString outboxDir = {});

    void init(const QString& dsn) override;
    void captureException(const CrashReport& report) override;

    QString outboxDir() const { return m_outboxDir; }
    // "crash-outbox" in the application's data folder: $XDG_DATA_HOME/<application name> on
    // Linux, %APPDATA%\<application name> (the roaming profile, beside the settings) on Windows.
    static QString defaultOutboxDir();
    QUrl dsn() const { return m_dsn; }

signals:
    // A report was posted to the DSN (ok: the endpoint answered with 2xx).
    void posted(const QString& fileName, bool ok);

private:
    QString m_outboxDir;
    QUrl m_dsn;
    QNetworkAccessManager* m_network = nullptr;
};
