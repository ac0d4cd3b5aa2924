// The benchly program, run as a process from a folder of its own with a "data" folder beside it.
#include "platform/PlatformRegistrar.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test copies the host executable into a temporary folder, runs it as a child process and
// judges it by its exit code and standard error. The last test also reads the text file that the
// fake library writes. install has to come before run, because run starts the copy that install
// made. Both use the fixture's one temporary folder, which is removed together with the fixture.
struct HostRun {
    int exitCode = -1;
    QString standardError;
};

class HostTest : public ::testing::Test {
protected:
    // Installs the host alone in the temporary folder, with `library` (if any) as data/libapp.so.
    void install(const QString& library)
    {
        // A failed ASSERT leaves only this function, so the calling test would still go on to its
        // run.
        ASSERT_TRUE(QFile::copy(QStringLiteral(BENCHLY_HOST_EXE), m_dir.filePath("benchly")));
        QFile::setPermissions(m_dir.filePath("benchly"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
        if (!library.isEmpty()) {
            ASSERT_TRUE(QDir(m_dir.path()).mkdir("data"));
            // QFile::copy creates no folders, so data has to exist first. The library gets the
            // name libapp.so here whatever its source file is called.
            ASSERT_TRUE(QFile::copy(library, m_dir.filePath("data/libapp.so")));
        }
    }

    HostRun run(const QStringList& arguments, const QStringList& environment = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BENCHLY_FAKE_APP_OUT", outPath());
        // The host allows one board per runtime folder; each run gets its own.
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        // Splits at the first equals sign only, so A=b=c sets A to b=c. These entries come after
        // the defaults and replace a default of the same name.
        for (const QString& entry : environment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process.setProcessEnvironment(env);
        process.start(m_dir.filePath("benchly"), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        // A crash becomes -2, which no normal exit can produce, since exit codes here run from 0
        // to 255.
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                 QString::fromUtf8(process.readAllStandardError()) };
    }

    QString outPath() const { return m_dir.filePath("received.txt"); }
    QStringList received() const
    {
        QFile file(outPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The last newline would otherwise add an empty entry. An empty argument is not lost,
        // because its line still reads "arg:".
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
};

TEST_F(HostTest, MissingLibraryEndsWithCodeOneAndAMessage)
{
    install(QString());
    const HostRun result = run({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("cannot load the application library"))
        << result.standardError.toStdString();
    EXPECT_TRUE(result.standardError.contains("data/app")) << result.standardError.toStdString();
}

TEST_F(HostTest, LibraryWithoutEntryPointEndsWithCodeOneAndAMessage)
{
    install(QStringLiteral(BENCHLY_NO_ENTRY_APP));
    const HostRun result = run({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("has no entry point benchly_app_main"))
        << result.standardError.toStdString();
}

TEST_F(HostTest, ApplicationThatCannotStartEndsWithCodeOne)
{
    install(QStringLiteral(BENCHLY_FAKE_APP));
    // The fake library returns 3 from its entry point, yet the host must end with 1: the library's
    // own code is not passed on.
    const HostRun result = run({}, { "BENCHLY_FAKE_APP_FAIL=1" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("failed to start")) << result.standardError.toStdString();
}

TEST_F(HostTest, ArgumentsAndServicesReachTheEntryPointAndANormalEndIsCodeZero)
{
    install(QStringLiteral(BENCHLY_FAKE_APP));
    const HostRun result = run({ "--team", QString::fromUtf8("Zoë — 日本"), "" });
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // Order counts too: the arguments without the program name, then the ABI number, then the
    // services as the library writes them.
    EXPECT_EQ(received(),
              QStringList({ "arg:--team", QString::fromUtf8("arg:Zoë — 日本"),
                            "arg:", QStringLiteral("abi:%1").arg(PlatformRegistrar::kAbiVersion), "windowManager:yes",
                            "crashReporter:yes", "desktopNotifier:yes", "eventGuard:yes", "alertBox:yes",
                            "soundPlayer:yes", "urlOpener:yes", "badge:yes", "awayMonitor:yes" }));
}

} // namespace
