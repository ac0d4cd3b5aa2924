#pragma once

#include "support/TlsTestServer.h"

#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

// A settings file of its own, a fresh team collection and a running HTTPS server that
// answers every request with the answer set by the test (200, empty JSON object).
class ProtocolTest : public ::testing::Test {
protected:
    struct Answer {
        int status = 200;
        std::string body = "{}";
        std::string contentType = "application/json; charset=UTF-8";
        int delayMs = 0; // the server waits this long before it answers
    };

    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        ASSERT_TRUE(SettingsApp::initAt(settingsDir.filePath(QStringLiteral("benchly.ini"))));
        SettingsApp::setMyHashId(QString::fromLatin1(myHash));
        TeamDataCore::resetInstance();
        const auto handler = [this](const httplib::Request&, httplib::Response& res) {
            const Answer a = answer();
            if (a.delayMs > 0)
                server.sleepUnlessStopped(std::chrono::milliseconds(a.delayMs));
            res.status = a.status;
            res.set_content(a.body, a.contentType.c_str());
        };
        server.http().Get(".*", handler);
        server.http().Post(".*", handler);
        server.http().Put(".*", handler);
        server.http().Delete(".*", handler);
        server.start();
        server.useForApi();
    }

    void TearDown() override
    {
        server.stop();
        TeamDataCore::resetInstance();
    }

    void answerWith(int status, std::string body = "{}", std::string contentType = "application/json; charset=UTF-8")
    {
        std::lock_guard lock(m_answerMutex);
        m_answer = { status, std::move(body), std::move(contentType) };
    }

    void answerLate(int delayMs)
    {
        std::lock_guard lock(m_answerMutex);
        m_answer.delayMs = delayMs;
    }

    Answer answer() const
    {
        std::lock_guard lock(m_answerMutex);
        return m_answer;
    }

    // The identity of the user of these tests (30 characters).
    static constexpr const char* myHash = "MyOwnHashId0123456789abcdefghi";

    QTemporaryDir settingsDir;
    TlsTestServer server;

private:
    mutable std::mutex m_answerMutex;
    Answer m_answer;
};
