#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The real benchly-server program, started once per test process on a free loopback port
// with a fresh database and development certificate. Before the first request it points
// the client at the server through BENCHLY_SERVER and BENCHLY_CA_BUNDLE; at the end it stops
// the program and waits for it.
class ServerProcess : public ::testing::Environment {
public:
    static constexpr const char* versionApp = "9.8.7";

    void SetUp() override;
    void TearDown() override;

    // The server's log so far (one line per request).
    static QString log();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
};
