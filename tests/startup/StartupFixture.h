#pragma once

#include "support/FakePlatform.h"
#include "platform/qt/GuardedApplication.h"
#include "gui/main.h"
#include "core/Api/Api.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Runs the application's start-up against a fresh configuration folder ($XDG_CONFIG_HOME) that
// holds the given INI text, and stops the application afterwards.
class StartupFixture {
public:
    StartupFixture()
        : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
        , m_previousHome(qgetenv("HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        // The board keeps its time log in the Documents folder of this home.
        qputenv("HOME", m_dir.path().toUtf8());
        // The board's start reaches no real server: nobody listens on this port.
        Api::setServerHost(QStringLiteral("127.0.0.1:9"));
    }
    ~StartupFixture()
    {
        stopApplication();
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
        qputenv("HOME", m_previousHome);
    }

    QString iniPath() const { return m_dir.filePath(QStringLiteral("benchly/benchly.ini")); }

    void writeIni(const QString& text) const
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("benchly")));
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Starts with the given services (the event guard is always the test's application object).
    bool start(PlatformRegistrar services)
    {
        services.eventGuard = static_cast<GuardedApplication*>(QCoreApplication::instance());
        return startApplication(services, { QStringLiteral("--some-arg") });
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
    QByteArray m_previousHome;
};
