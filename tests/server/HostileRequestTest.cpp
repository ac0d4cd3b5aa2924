// Requests built to make the server hold memory or to read one request as two: each is refused
// with its status, its connection ends at once, nothing after it on the stream is answered,
// and the server goes on answering others.
#include "ServerFixture.h"

#include "http/HeadScanner.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Writes raw bytes to a connection and checks where the server sees a request end. The small
// builders make the requests, exchange sends them and notes the answer and whether the server hung
// up, and answersIn shows whether bytes after the first request were taken for another one. The
// scanner test gives similar heads straight to HeadScanner, with no server between. The last test
// guards the other side: requests at the limits must still be served, so rules made too strict
// fail there.
std::string repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Lower case and without a prefix, as a chunk-size line wants it: 14 gives "e".
std::string hex(std::size_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

// Counts status lines by their text anywhere in the stream, bodies included. Searching on from at
// + 1 keeps one match from being counted twice.
std::size_t answersIn(const std::string& text)
{
    std::size_t answers = 0;
    for (auto at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1))
        ++answers;
    return answers;
}

// A head only; callers append the chunks. It carries no identity, yet the cases using it expect
// 400 and not 401, so bad framing has to be noticed before the identity is judged.
const std::string kChunkedPost = "POST /api/sync HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
// Sent after a request whose end a reader might misjudge: answered, it would be a smuggled request.
const std::string kSmuggled = "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\n\r\n";
// A last request that ends its connection once answered.
const std::string kLast = "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

// The path does not take POST, so a coding that got through would lead to 405; the 400 expected by
// the callers tells the two apart.
std::string postWithCoding(const std::string& coding)
{
    return "POST /api/version/app/last HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: " + coding + "\r\n\r\n"
        + kSmuggled;
}

// The line goes in unchecked, so it may hold a CR, an LF or a whole folded line, as the cases
// below need.
std::string getWithField(const std::string& line)
{
    return "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\n" + line + "\r\n\r\n";
}

} // namespace

// The head's verdict does not depend on how its bytes were cut into reads: a CR at the end of
// one read and its LF in the next, a field split anywhere.
TEST(HeadScannerTest, ReadsCutAnywhereGiveTheVerdictOfTheWholeHead)
{
    using State = bserver::HeadScanner::State;
    struct Case {
        std::string head;
        State state;
        int status;
    };
    // The first head starts with an empty line, which is skipped, and has a tab in a value, which
    // is allowed. The one with 101 fields is just past the limit of 100. The last lacks its
    // closing empty line, so it stays at More with status 0.
    const Case cases[] = {
        { "\r\nGET / HTTP/1.1\r\nHost: a\r\nX-Tab: a\tb\r\n\r\nbody", State::Done, 0 },
        { "GET / HTTP/1.1\r\nHost: a\r\nX: a\rb\r\n\r\n", State::Refused, 400 },
        { "GET / HTTP/1.1\r\nHost: a\n\r\n", State::Refused, 400 },
        { "GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", State::Refused, 400 },
        { "GET / HTTP/1.1\r\n:empty-name\r\n\r\n", State::Refused, 400 },
        { "GET / HTTP/1.1\r\n" + repeat("a:\r\n", 101) + "\r\n", State::Refused, 431 },
        { "GET / HTTP/1.1\r\nHost: a\r\n", State::More, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head.substr(0, 40));
        bserver::HeadScanner whole;
        EXPECT_EQ(whole.scan(c.head), c.state);
        EXPECT_EQ(whole.status(), c.status);
        bserver::HeadScanner piecewise;
        State state = State::More;
        // Each call gets the whole head so far, one byte longer than before, and not just the new
        // byte. The loop stops at the first verdict, which for a refused head may come before its
        // end.
        for (std::size_t size = 1; size <= c.head.size() && state == State::More; ++size)
            state = piecewise.scan(std::string_view(c.head).substr(0, size));
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(piecewise.status(), c.status);
        if (c.state == State::Done) {
            // Both are offsets into the text given to scan: the start lies behind the two bytes of
            // the leading CRLF, the end behind the empty line, where the body begins.
            EXPECT_EQ(whole.headStart(), 2u);
            EXPECT_EQ(c.head.substr(whole.headEnd()), "body");
            EXPECT_EQ(piecewise.headEnd(), whole.headEnd());
        }
    }
}

class HostileRequestTest : public ServerFixture {
protected:
    struct Outcome {
        std::string answer;
        // The server ended the connection (rather than the client's 5 s wait running out).
        bool closed = false;
    };

    Outcome exchange(const std::string& bytes)
    {
        const auto started = std::chrono::steady_clock::now();
        Outcome outcome;
        outcome.answer = sendRaw(bytes);
        // Told from time alone: sendRaw returns early when the server hangs up and otherwise waits
        // its 5 s. The limit of 4 s leaves a second between the two, so a server slower than that
        // counts as not having closed.
        outcome.closed = std::chrono::steady_clock::now() - started < std::chrono::seconds(4);
        return outcome;
    }
};

TEST_F(HostileRequestTest, EachIsRefusedItsConnectionEndsAndOthersAreStillServed)
{
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // The refusals fall into two groups: 431 for a head with too many fields or too many bytes,
    // 400 for a head or body whose form is wrong or whose chunks go on too long. The 65,537 chunks
    // are one more than 65,536.
    const Case cases[] = {
        { "a chunk-size line without end", kChunkedPost + "1;" + std::string(512 * 1024, 'a'), 400 },
        { "trailers without end", kChunkedPost + "0\r\n" + repeat("a: b\r\n", 40'000), 400 },
        { "65,537 one-byte chunks", kChunkedPost + repeat("1\r\na\r\n", 65'537) + "0\r\n\r\n", 400 },
        { "a head of 16,000 empty fields",
          "POST /api/sync HTTP/1.1\r\nHost: localhost\r\nContent-Length: 65536\r\n" + repeat("a:\r\n", 16'000) + "\r\n",
          431 },
        { "one 60 KiB field", getWithField("X-Pad: " + std::string(60 * 1024, 'p')), 431 },
        { "a head that never ends", "GET /api/version/app/last HTTP/1.1\r\n" + std::string(100 * 1024, 'x'), 431 },
        { "Transfer-Encoding gzip", postWithCoding("gzip"), 400 },
        { "Transfer-Encoding chunked, gzip", postWithCoding("chunked, gzip"), 400 },
        { "Transfer-Encoding identity", postWithCoding("identity"), 400 },
        { "Transfer-Encoding gzip, chunked", postWithCoding("gzip, chunked") + "0\r\n\r\n", 400 },
        { "Transfer-Encoding chunked and Content-Length",
          "POST /api/version/app/last HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n"
          "Content-Length: 5\r\n\r\n0\r\n\r\n"
              + kSmuggled,
          400 },
        { "Transfer-Encoding on HTTP/1.0",
          "POST /api/version/app/last HTTP/1.0\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
              + kSmuggled,
          400 },
        { "obs-fold", getWithField("X-A: a\r\n b") + kSmuggled, 400 },
        { "a bare CR in a field", getWithField("X-A: a\rb") + kSmuggled, 400 },
        { "a bare LF in a field", getWithField("X-A: a\nb") + kSmuggled, 400 },
        { "a control character in a field", getWithField(std::string("X-A: a\x01") + "b") + kSmuggled, 400 },
        { "a control character in the request line",
          std::string("GET /api/version/app/last\x7f HTTP/1.1\r\nHost: localhost\r\n\r\n") + kSmuggled, 400 },
        { "a space before the colon", getWithField("X-A : b") + kSmuggled, 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = exchange(c.bytes);
        EXPECT_EQ(outcome.answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u)
            << outcome.answer.substr(0, 200);
        EXPECT_NE(outcome.answer.find("Connection: close"), std::string::npos) << outcome.answer.substr(0, 400);
        EXPECT_NE(outcome.answer.find("Cache-Control: no-store\r\n"), std::string::npos);
        // The request appended in many cases is valid and would be answered by itself, so a second
        // status line means that it was read as a request of its own.
        EXPECT_EQ(answersIn(outcome.answer), 1u) << outcome.answer.substr(0, 400);
        EXPECT_TRUE(outcome.closed);
        // Asked over and over inside the loop, so a case that harms the server is named by the
        // trace and not found only at the end.
        EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
    }
}

TEST_F(HostileRequestTest, PastTheBudgetOfAllRequestsARequestIsAnswered503)
{
    // Set before restart, so that the server comes up again with this budget.
    m_requestMemory = 16 * 1024;
    restart();
    // The body is 40,977 bytes, so this one request exceeds the budget of 16,384 with no others
    // running.
    const std::string body = R"({"status_map":")" + std::string(40 * 1024, ' ') + R"("})";
    const auto outcome = exchange("POST /api/sync HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
                                  + std::to_string(body.size()) + "\r\n\r\n" + body + kSmuggled);
    EXPECT_EQ(outcome.answer.rfind("HTTP/1.1 503 ", 0), 0u) << outcome.answer.substr(0, 200);
    EXPECT_EQ(answersIn(outcome.answer), 1u);
    EXPECT_TRUE(outcome.closed);
    // What it held was given back: requests that fit are served.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
}

TEST_F(HostileRequestTest, RequestsAtTheLimitsAreServed)
{
    // 100 fields and 16 KiB of head in all, the request's own two included.
    std::string head = "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\n";
    for (int i = 0; i < 97; ++i)
        head += "X-F" + std::to_string(i) + ": v\r\n";
    const std::string last = "X-Last: ";
    // Fills the head to exactly 16,384 bytes: what is left after the fields so far, the name
    // "X-Last: " and the 4 bytes of the two closing CRLFs becomes the value.
    head += last + std::string(16 * 1024 - head.size() - last.size() - 4, 'v') + "\r\n\r\n";
    ASSERT_EQ(head.size(), 16u * 1024);
    // kLast asks for the connection to be closed, so the exchange need not wait out its 5 s. Its
    // answer is the second one counted below and shows that the full head left the connection
    // usable.
    const auto atLimit = exchange(head + kLast);
    EXPECT_EQ(atLimit.answer.find("HTTP/1.1 200 "), 0u) << atLimit.answer.substr(0, 400);
    EXPECT_EQ(answersIn(atLimit.answer), 2u);
    // 102 fields in less than 1 KiB, so it is the number of fields and not their size that is
    // refused.
    EXPECT_EQ(exchange("GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\nX-A: 1\r\nX-B: 2\r\n"
                       + repeat("X-C: 3\r\n", 99) + "\r\n")
                  .answer.find("HTTP/1.1 431 "),
              0u);

    // A chunked body with extensions and a trailer, its codings in any case and spacing,
    // and the empty line a client may send between requests.
    const std::string user = newUser();
    const std::string body = R"({"status_map":"{}"})";
    // The body of 19 bytes is cut into chunks of 5 and 14, the second size written as "e". The
    // coding list starts with an empty element, which has to be ignored.
    const std::string chunked = "POST /api/sync HTTP/1.1\r\nHost: localhost\r\nX-User-Hash: " + user
        + "\r\nTransfer-Encoding: , Chunked \r\n\r\n5;ext=1\r\n" + body.substr(0, 5) + "\r\n" + hex(body.size() - 5)
        + "\r\n" + body.substr(5) + "\r\n0\r\nX-Trailer: t\r\n\r\n";
    const auto outcome = exchange(chunked + "\r\n" + kLast);
    EXPECT_EQ(outcome.answer.find("HTTP/1.1 200 "), 0u) << outcome.answer.substr(0, 400);
    // The second answer shows that the end of the trailer was found exactly; otherwise kLast would
    // not have been read as a request.
    EXPECT_EQ(answersIn(outcome.answer), 2u) << outcome.answer.substr(0, 800);
    EXPECT_TRUE(outcome.closed);
}
