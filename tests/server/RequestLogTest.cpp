// The request log on standard error: gathered lines reach it while the server runs, whole.
#include "ServerFixture.h"

#include "http/RequestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Standard error goes to a file while the object lives.
class CapturedStderr {
public:
    explicit CapturedStderr(std::filesystem::path file)
        : m_file(std::move(file))
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    std::string text() const
    {
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_file;
    int m_saved = -1;
};

bserver::HttpRequest syncRequest(const std::string& target)
{
    bserver::HttpRequest request;
    request.method = "POST";
    request.target = target;
    return request;
}

} // namespace

TEST(RequestLogTest, LinesReachStandardErrorWhileTheLogRunsAndWholeWhenItEnds)
{
    TempDir dir;
    CapturedStderr captured(dir.path() / "stderr.log");
    std::string text;
    {
        bserver::RequestLog log({});
        const auto sync = syncRequest("/api/sync");
        log.request(&sync, 200, std::chrono::milliseconds(3));
        // Nothing else is written: the line has to go out on its own, soon.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (captured.text().find("POST /api/sync 200") == std::string::npos
               && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(captured.text().find("POST /api/sync 200"), std::string::npos);
        for (int i = 0; i < 2000; ++i) {
            const auto request = syncRequest("/api/team/" + std::to_string(i));
            log.request(&request, 404, std::chrono::milliseconds(1));
        }
        log.line("error: disk full");
    }
    text = captured.text();
    // Every line whole and in order, the error after the requests before it.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::size_t at = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto found = text.find("POST /api/team/" + std::to_string(i) + " 404", at);
        ASSERT_NE(found, std::string::npos) << i;
        at = found;
    }
    EXPECT_NE(text.find("error: disk full\n", at), std::string::npos);
}
