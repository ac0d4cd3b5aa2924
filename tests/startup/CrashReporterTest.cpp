// The real crash reporter: every report lands in the outbox folder; with an endpoint (DSN)
// configured it is also posted there, here to a real HTTP server on loopback.
#include "platform/qt/OutboxCrashReporter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Hands a fixed report to OutboxCrashReporter and checks where it arrives: as a JSON file in the
// outbox folder and, if init() was given a usable address, as an HTTP request at a one-shot server
// on loopback. The order is construct, init(), attach a spy to posted, then captureException(), so
// that the signal cannot be missed. readOnlyReport() parses the stored file, which is compared
// with the sample's values or with the body the server received. The other tests look only at the
// default folder and at rejected addresses, and capture nothing.
CrashReport sampleReport()
{
    CrashReport report;
    report.type = QStringLiteral("std::runtime_error");
    report.message = QStringLiteral("refresh failed");
    report.where = QStringLiteral("timer");
    report.stackTrace = QStringLiteral("#0 first\n#1 second");
    report.release = QStringLiteral("0.9.3");
    report.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    return report;
}

// Expects exactly one JSON file in the folder. The size check does not stop the function, so the
// empty case returns before files[0] is touched and the caller compares against an empty object.
QJsonObject readOnlyReport(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({ QStringLiteral("*.json") }, QDir::Files);
    EXPECT_EQ(files.size(), 1);
    if (files.isEmpty())
        return {};
    QFile file(QDir(folder).filePath(files[0]));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Answers one HTTP request with the given status and keeps the request body.
class OneShotHttpServer : public QObject {
public:
    explicit OneShotHttpServer(int status)
    {
        // Listening starts in the constructor because url() needs the port, which the system picks
        // at that moment.
        listen();
        connect(&m_server, &QTcpServer::newConnection, this, [this, status] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, status] {
                // A request may arrive in several pieces. They are gathered here, and both early
                // returns below simply wait for the next readyRead.
                m_request += socket->readAll();
                const qsizetype headerEnd = m_request.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // Header names are case-insensitive, so the search runs on a lower-case copy;
                // m_request keeps its case for the request line and body.
                const QByteArray headers = m_request.left(headerEnd).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                // 15 is the length of "content-length:". For "content-length: 312" the slice up to
                // the line end is " 312", which trims to 312.
                const qsizetype length
                    = headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // The 4 is the blank line's "\r\n\r\n". With headerEnd 200 and length 50, the
                // answer waits until 254 bytes are there.
                if (m_request.size() - headerEnd - 4 < length)
                    return;
                body = m_request.mid(headerEnd + 4, length);
                requestLine = m_request.left(m_request.indexOf("\r\n"));
                socket->write("HTTP/1.1 " + QByteArray::number(status)
                              + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Qt sends the pending bytes before it closes the connection, so the answer above
                // is not cut off.
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/7/report").arg(m_server.serverPort()); }

    QByteArray requestLine;
    QByteArray body;

private:
    void listen() { EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost)); }
    QTcpServer m_server;
    QByteArray m_request;
};

TEST(CrashReporterTest, ReportGoesToTheOutboxWhenNoEndpointIsConfigured)
{
    QTemporaryDir dir;
    // Neither folder level exists yet, so the reporter has to create the whole path.
    const QString outbox = dir.filePath(QStringLiteral("nested/crash-outbox"));
    OutboxCrashReporter reporter(outbox);
    reporter.init(QString());
    QSignalSpy posted(&reporter, &OutboxCrashReporter::posted);
    reporter.captureException(sampleReport());

    const QJsonObject json = readOnlyReport(outbox);
    EXPECT_EQ(json["type"].toString(), "std::runtime_error");
    EXPECT_EQ(json["message"].toString(), "refresh failed");
    EXPECT_EQ(json["where"].toString(), "timer");
    EXPECT_EQ(json["release"].toString(), "0.9.3");
    EXPECT_EQ(json["timestamp"].toString(), "2026-03-04T05:06:07.890Z");
    EXPECT_EQ(json["stacktrace"].toArray(), QJsonArray({ "#0 first", "#1 second" }));
    EXPECT_FALSE(json["event_id"].toString().isEmpty());
    // A signal that must not come cannot be waited for, so the event loop gets 50 ms in which a
    // wrong post would show.
    QTest::qWait(50);
    EXPECT_EQ(posted.count(), 0);
}

TEST(CrashReporterTest, DefaultOutboxIsUnderTheApplicationDataLocation)
{
    // Test mode keeps QStandardPaths away from the user's real folders. It is process-wide, so it
    // goes on before the reporter exists and off again at the end.
    QStandardPaths::setTestModeEnabled(true);
    OutboxCrashReporter reporter;
    reporter.init(QString());
    EXPECT_EQ(reporter.outboxDir(),
              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/crash-outbox");
    QStandardPaths::setTestModeEnabled(false);
}

TEST(CrashReporterTest, ReportIsAlsoPostedToTheConfiguredEndpoint)
{
    for (const int status : { 200, 500 }) {
        QTemporaryDir dir;
        OneShotHttpServer server(status);
        OutboxCrashReporter reporter(dir.path());
        reporter.init(server.url());
        QSignalSpy posted(&reporter, &OutboxCrashReporter::posted);
        reporter.captureException(sampleReport());

        // The wait also runs the event loop that the server in this same thread needs to answer.
        ASSERT_TRUE(posted.wait(5000)) << status;
        // The second signal argument tells whether the endpoint accepted the report: true for 200,
        // false for 500.
        EXPECT_EQ(posted[0][1].toBool(), status == 200);
        EXPECT_EQ(server.requestLine, "POST /api/7/report HTTP/1.1");
        const QJsonObject sent = QJsonDocument::fromJson(server.body).object();
        EXPECT_EQ(sent, readOnlyReport(dir.path())) << "the outbox keeps what was sent";
    }
}

TEST(CrashReporterTest, EndpointThatIsNotAnHttpAddressIsIgnored)
{
    // Three ways to be unusable: another scheme, no address at all, and a scheme without a host.
    for (const char* dsn : { "ftp://reports.example.test/1", "not a url", "https://" }) {
        OutboxCrashReporter reporter(QStringLiteral("/nonexistent"));
        reporter.init(QString::fromLatin1(dsn));
        EXPECT_TRUE(reporter.dsn().isEmpty()) << dsn;
    }
}

} // namespace
