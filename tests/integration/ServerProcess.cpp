/*
 * Starts the server program before the tests, waits until its log names the port it was given, and
 * publishes that address and the certificate path as environment variables. The log file is the
 * only channel back from the program: SetUp reads the port from it, and tests read request lines
 * from it through log(). TearDown asks the program to stop and requires a normal exit with code 0.
 */
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace {

// Kept at file level because log() is static. While it is empty the file cannot be opened and
// log() returns an empty string.
QString g_logFile;

} // namespace

void ServerProcess::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    g_logFile = m_dir->filePath(QStringLiteral("server.log"));
    m_process = std::make_unique<QProcess>();
    m_process->setStandardErrorFile(g_logFile);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free port, which is why the real one has to be read from the
    // log.
    m_process->start(QStringLiteral(BENCHLY_SERVER_PATH),
                     { QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                       m_dir->filePath(QStringLiteral("benchly.sqlite")), QStringLiteral("--dev-cert"),
                       m_dir->filePath(QStringLiteral("cert")), QStringLiteral("--version-app"),
                       QString::fromLatin1(versionApp) });
    ASSERT_TRUE(m_process->waitForStarted(10'000)) << m_process->errorString().toStdString();

    // Ready once it reports the port it listens on.
    const QRegularExpression listening(QStringLiteral("listening on https://127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    QString port;
    // Also stops when the program exits early, so a failed start is reported at once instead of
    // after 20 seconds.
    while (port.isEmpty() && timer.elapsed() < 20'000 && m_process->state() == QProcess::Running) {
        auto match = listening.match(log());
        if (match.hasMatch())
            port = match.captured(1);
        else
            QThread::msleep(20);
    }
    ASSERT_FALSE(port.isEmpty()) << "benchly-server did not start: " << log().toStdString();
    qputenv("BENCHLY_SERVER", QStringLiteral("localhost:%1").arg(port).toUtf8());
    qputenv("BENCHLY_CA_BUNDLE", m_dir->filePath(QStringLiteral("cert/cert.pem")).toUtf8());
}

void ServerProcess::TearDown()
{
    // SetUp can fail before the process object exists.
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(10'000)) {
        // A killed program does not count as a normal exit, so a server that ignores the request
        // to stop still fails the check below.
        m_process->kill();
        m_process->waitForFinished(5'000);
    }
    EXPECT_EQ(m_process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process->exitCode(), 0) << log().toStdString();
}

QString ServerProcess::log()
{
    QFile file(g_logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Registered before main() runs the tests.
static ::testing::Environment* const g_serverProcess = ::testing::AddGlobalTestEnvironment(new ServerProcess);
