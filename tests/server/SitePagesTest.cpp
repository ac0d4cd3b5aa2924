// The product web site on the team server: "/", "/manual" with its anchors, "/faq".
#include "ServerFixture.h"

#include <gtest/gtest.h>

namespace {

class SitePagesTest : public ServerFixture {
protected:
    // The checks in send would fail on these pages, since it expects JSON marked "no-store", so
    // the request is written by hand. "Connection: close" lets sendRaw finish when the server
    // hangs up instead of waiting out the receive timeout.
    std::string get(const std::string& path, const std::string& method = "GET")
    {
        return sendRaw(method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    }
};

TEST_F(SitePagesTest, ServesTheHomeManualAndFaqAsHtmlWithoutIdentity)
{
    struct Case {
        std::string path;
        std::vector<std::string> contains;
    };
    const std::vector<Case> cases = {
        { "/", { "<title>Benchly</title>", "href=\"/manual\"", "href=\"/faq\"" } },
        { "/manual",
          { "id=\"setting_buttons\"", "id=\"setting_away\"", "id=\"setting_notifications\"", "id=\"setting_stats\"" } },
        { "/manual/", { "id=\"setting_stats\"" } },
        { "/faq", { "five teams", "How do I join a team?" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string answer = get(c.path);
        // rfind with position 0 matches only at the very start, so this tests the status line; the
        // searches after it cover headers and body together.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
        EXPECT_NE(answer.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
        // The line break at the end pins the full value, so no further directive may follow
        // max-age.
        EXPECT_NE(answer.find("Cache-Control: public, max-age=3600\r\n"), std::string::npos);
        EXPECT_NE(answer.find("Strict-Transport-Security: max-age=31536000\r\n"), std::string::npos);
        EXPECT_EQ(answer.find("<script"), std::string::npos);
        for (const std::string& text : c.contains)
            EXPECT_NE(answer.find(text), std::string::npos) << text;
    }
}

TEST_F(SitePagesTest, OtherMethodsAndPathsAreNotPages)
{
    // A page's path under another method answers 404, not 405.
    EXPECT_EQ(get("/faq", "POST").rfind("HTTP/1.1 404", 0), 0u);
    // "/manual/" is served like "/manual", but a file extension is not.
    EXPECT_EQ(get("/manual.html").rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(get("/api").rfind("HTTP/1.1 404", 0), 0u);
}

} // namespace
