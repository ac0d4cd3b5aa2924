/*
 * Stores each crash report as a JSON file and then, if an endpoint is set, posts the same bytes to
 * it. init must run first, since it settles the default folder and the endpoint. Writing happens
 * within captureException, while posting ends later on the event loop with the posted signal.
 * Failures to write go to standard error and do not stop the post.
 */
#include "OutboxCrashReporter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <iostream>

namespace {

QByteArray toJson(const CrashReport& report, const QString& id)
{
    QJsonObject object {
        { QStringLiteral("event_id"), id },
        { QStringLiteral("timestamp"), report.time.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("release"), report.release },
        { QStringLiteral("platform"), QSysInfo::productType() },
        { QStringLiteral("where"), report.where },
        { QStringLiteral("type"), report.type },
        { QStringLiteral("message"), report.message },
        { QStringLiteral("stacktrace"),
          QJsonArray::fromStringList(report.stackTrace.split(u'\n', Qt::SkipEmptyParts)) },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

OutboxCrashReporter::OutboxCrashReporter(QString outboxDir)
    : m_outboxDir(std::move(outboxDir))
{ }

QString OutboxCrashReporter::defaultOutboxDir()
{
    // The roaming data folder on Windows; on other systems the same folder as the local one.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash-outbox");
}

void OutboxCrashReporter::init(const QString& dsn)
{
    if (m_outboxDir.isEmpty())
        m_outboxDir = defaultOutboxDir();
    // Cleared first, so calling init again with an empty or unusable address turns posting off.
    m_dsn.clear();
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    if (!dsn.trimmed().isEmpty()) {
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty())
            m_dsn = url;
        else
            std::cerr << "benchly: crash report endpoint ignored, not an http(s) address\n";
    }
}

void OutboxCrashReporter::captureException(const CrashReport& report)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The UTC time comes first, so names sort by time: 14:07:09.123 becomes T140709123 after the
    // day. The id keeps reports from the same millisecond apart.
    const QString fileName
        = report.time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz")) + u'-' + id + QStringLiteral(".json");
    const QByteArray body = toJson(report, id);

    // The outbox is written at once: a report is worth most when the process may not live long.
    if (m_outboxDir.isEmpty() || !QDir().mkpath(m_outboxDir)) {
        std::cerr << "benchly: cannot create the crash report outbox\n";
    } else {
        // QSaveFile writes to a temporary file and renames it on commit, so a crash midway leaves
        // no half-written report under the final name.
        QSaveFile file(m_outboxDir + u'/' + fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
            std::cerr << "benchly: cannot write a crash report to the outbox\n";
    }

    if (m_dsn.isEmpty())
        return;
    // Created at the first post, so it never exists without an endpoint.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_dsn);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(10'000);
    QNetworkReply* reply = m_network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, fileName] {
        // Without an HTTP response the attribute is empty and gives 0, which is outside the 2xx
        // range.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        emit posted(fileName, reply->error() == QNetworkReply::NoError && status >= 200 && status < 300);
    });
}
