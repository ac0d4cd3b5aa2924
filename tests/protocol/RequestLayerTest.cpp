/*
 * Checks what Api::_request puts on the wire and how it turns answers and failures into an
 * ApiResponse or an exception. A test points the API at a server, runs the request to its end with
 * blockingWait, then inspects the result or the request the server recorded. RawTlsServer serves
 * where the exact bytes matter, and the fixture's HTTP server where status, body, delay or the
 * decoded path do. The API host is shared state, so the server chosen last receives the next
 * request.
 */
#include "ProtocolFixture.h"

#include "support/RawTlsServer.h"

#include "core/Api/Api.h"
#include "core/Exceptions/ApiException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/TimeoutException.h"

#include "core/async/BlockingWait.h"
#include <QElapsedTimer>
#include <QTcpServer>

#include <sys/socket.h>

using Json = nlohmann::ordered_json;

namespace {

// The header lines of a raw request whose name is one of ours, in the order sent.
std::vector<std::string> ourHeaderLines(const std::string& request)
{
    // The result follows the order of the request, not that of the name list, so callers can
    // compare the sequence as well as the values. Headers added by the HTTP client itself are
    // dropped.
    std::vector<std::string> out;
    for (const std::string& line : RawTlsServer::headLines(request)) {
        for (const char* name : { "Content-Type:", "X-User-Hash:", "X-Error:" }) {
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // case-sensitive prefix test.
            if (line.rfind(name, 0) == 0)
                out.push_back(line);
        }
    }
    return out;
}

// An empty request makes at(0) throw, which fails the test instead of reading past the end.
std::string requestLine(const std::string& request) { return RawTlsServer::headLines(request).at(0); }

} // namespace

class RequestLayer : public ProtocolTest { };

TEST_F(RequestLayer, SendsTheHeadersInOrderAndTheBodyTextNullForEveryMethod)
{
    RawTlsServer raw;
    // SetUp has already pointed the API at the fixture's server; this call moves it to the raw
    // one.
    raw.useForApi();
    const std::string ownHash = std::string("X-User-Hash: ") + myHash;
    for (const char* method : { "GET", "POST", "PUT", "DELETE" }) {
        SCOPED_TRACE(method);
        const ApiResponse response = blockingWait(Api::_request(QString::fromLatin1(method), QStringLiteral("/api/x")));
        EXPECT_EQ(response.httpStatus, 200);
        const std::string sent = raw.requests().back();
        EXPECT_EQ(requestLine(sent), std::string(method) + " /api/x HTTP/1.1");
        EXPECT_EQ(
            ourHeaderLines(sent),
            (std::vector<std::string> { "Content-Type: application/json; charset=UTF-8", ownHash, "X-Error: true" }));
        // No body argument was passed. GET then sends nothing after its head, while the other
        // methods send the four characters null as JSON text.
        EXPECT_EQ(RawTlsServer::body(sent), std::string(method) == "GET" ? "" : "null");
    }
}

TEST_F(RequestLayer, SendsTheBodyAsCompactJsonInUtf8)
{
    RawTlsServer raw;
    raw.useForApi();
    blockingWait(Api::_request(QStringLiteral("PUT"), QStringLiteral("/api/user"),
                               Json { { "name", "Zoë" }, { "image_url", "" } }));
    EXPECT_EQ(RawTlsServer::body(raw.requests().back()), "{\"name\":\"Zo\xC3\xAB\",\"image_url\":\"\"}");
}

TEST_F(RequestLayer, CustomHeaderReplacesTheIdentityInItsPlace)
{
    RawTlsServer raw;
    raw.useForApi();
    blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/user"), std::nullopt,
                               Api::Headers { { "X-User-Hash", "SomeoneElse0123456789abcdefghi" } }));
    // The custom value takes the middle position, and the user's own hash must not appear as a
    // second X-User-Hash line.
    EXPECT_EQ(ourHeaderLines(raw.requests().back()),
              (std::vector<std::string> { "Content-Type: application/json; charset=UTF-8",
                                          "X-User-Hash: SomeoneElse0123456789abcdefghi", "X-Error: true" }));
}

TEST_F(RequestLayer, ACookieSetByTheServerIsNotSentBack)
{
    // Path=/ also covers /api/sync, so the path is no reason for the cookie to be missing from the
    // second request.
    RawTlsServer setsCookie("HTTP/1.1 200 OK\r\nSet-Cookie: session=abc; Path=/\r\nContent-Length: 2\r\n"
                            "Connection: close\r\n\r\n{}");
    setsCookie.useForApi();
    blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/user")));
    RawTlsServer raw;
    raw.useForApi();
    blockingWait(Api::_request(QStringLiteral("POST"), QStringLiteral("/api/sync")));
    for (const std::string& line : RawTlsServer::headLines(raw.requests().back()))
        EXPECT_NE(line.rfind("Cookie:", 0), 0u) << line;
}

TEST_F(RequestLayer, HeaderValueWithALineBreakIsRefusedBeforeSending)
{
    // The three values cover a full CRLF, a lone LF and a trailing CR. Sent as they are, the first
    // two would add a header line of their own to the request.
    for (const char* value : { "abc\r\nX-Error: false", "abc\nHost: elsewhere", "abc\r" }) {
        SCOPED_TRACE(value);
        try {
            blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/user"), std::nullopt,
                                       Api::Headers { { "X-User-Hash", value } }));
            FAIL() << "no exception";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid value for the header X-User-Hash"));
        }
    }
    // The API still points at the fixture's server here, so a request that slipped through would
    // show up in its list.
    EXPECT_TRUE(server.requests().empty());
}

TEST(RequestUri, EncodesEachPathSegmentOnce)
{
    Api::setServerHost(QStringLiteral("example.test:8443"));
    // Paths are plain text, so a percent sign is data and never the start of an existing escape:
    // %25 becomes %2525. Slashes stay as separators, while # and ? are encoded because they would
    // otherwise begin a fragment or a query.
    struct Case {
        const char* path;
        const char* encoded;
    } cases[] = {
        { "/api/team/ab%cd", "/api/team/ab%25cd" },
        { "/api/team/a^b#c?d/user", "/api/team/a%5Eb%23c%3Fd/user" },
        { "/api/team/%25", "/api/team/%2525" },
        { "/api/team/!$&'()*+,;=:@-._~/status/", "/api/team/!$&'()*+,;=:@-._~/status/" },
        { "/api/team/sp ace\"<>[]\\{}|`", "/api/team/sp%20ace%22%3C%3E%5B%5D%5C%7B%7D%7C%60" },
        { "/api/team/Zoë", "/api/team/Zo%C3%AB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QUrl uri = Api::_getUri(QString::fromUtf8(c.path));
        EXPECT_EQ(uri.scheme(), QStringLiteral("https"));
        EXPECT_EQ(uri.host(), QStringLiteral("example.test"));
        EXPECT_EQ(uri.port(), 8443);
        // With scheme and authority removed, what remains is path, query and fragment, so a ? or #
        // left unencoded would show up in the comparison too.
        EXPECT_EQ(uri.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString(), c.encoded);
    }
    // A host given without a port must yield a URL without one.
    Api::setServerHost(QStringLiteral("example.test"));
    EXPECT_EQ(Api::_getUri(QStringLiteral("/api/sync")).toEncoded().toStdString(), "https://example.test/api/sync");
}

TEST_F(RequestLayer, PercentAndCircumflexReachTheServerIntactAfterOneDecoding)
{
    RawTlsServer raw;
    raw.useForApi();
    blockingWait(Api::_request(QStringLiteral("DELETE"), QStringLiteral("/api/team/t%1/user/u^2/block")));
    // The raw server shows the line as sent: t%1 has become t%251 and u^2 has become u%5E2.
    EXPECT_EQ(requestLine(raw.requests().back()), "DELETE /api/team/t%251/user/u%5E2/block HTTP/1.1");

    // The same request goes to the HTTP server, which decodes the path once. Double encoding would
    // leave t%251 here instead of t%1.
    server.useForApi();
    blockingWait(Api::_request(QStringLiteral("DELETE"), QStringLiteral("/api/team/t%1/user/u^2/block")));
    EXPECT_EQ(server.lastRequest().path, "/api/team/t%1/user/u^2/block");
}

TEST_F(RequestLayer, EveryMethodFailsWithTheTimeoutErrorWhenTheAnswerTakesFourSeconds)
{
    // The answer is due after 4000 ms, so an exception between 3000 and 4000 ms can come only from
    // the client's own limit.
    answerLate(4000);
    for (const char* method : { "GET", "POST", "PUT", "DELETE" }) {
        SCOPED_TRACE(method);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_THROW(blockingWait(Api::_request(QString::fromLatin1(method), QStringLiteral("/api/slow"))),
                     TimeoutException);
        // The limit ends the wait, not the server's late answer.
        EXPECT_GE(elapsed.elapsed(), 3000);
        EXPECT_LT(elapsed.elapsed(), 4000);
    }
}

TEST_F(RequestLayer, TheLimitCoversTheWholeAnswerNotJustSilence)
{
    // Headers come at once, then a byte every 200 ms for 5 seconds: never idle, never complete in time.
    TlsTestServer trickle;
    trickle.http().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        // The provider is called again and again, with offset counting the bytes written so far.
        // One byte per call and 200 ms per byte bring it to 25 after about 5000 ms, when the
        // answer is complete.
        res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= 25) {
                sink.done();
                return true;
            }
            trickle.sleepUnlessStopped(std::chrono::milliseconds(200));
            return sink.write(" ", 1);
        });
    });
    trickle.start();
    trickle.useForApi();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/trickle"))), TimeoutException);
    // The full answer needs about 5000 ms, so stopping earlier shows that arriving bytes do not
    // restart the limit.
    EXPECT_LT(elapsed.elapsed(), 4900);
}

TEST_F(RequestLayer, ServerErrorsRaiseWithTheBodyWhileOtherStatusesAreReturned)
{
    // The exception message is the fixed prefix followed by the body text, here maintenance.
    answerWith(503, "maintenance", "text/plain");
    try {
        blockingWait(Api::_request(QStringLiteral("POST"), QStringLiteral("/api/sync")));
        FAIL() << "no exception";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Server error: maintenance"));
    }

    answerWith(500, "d\xC3\xA9j\xC3\xA0 vu", "text/plain"); // read as UTF-8 whatever the Content-Type says
    try {
        blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x")));
        FAIL() << "no exception";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Server error: déjà vu"));
    }

    // 401 and 407 are answers of the server too, even though the HTTP client flags them.
    for (int status : { 404, 403, 400, 401, 407, 201, 302 }) {
        // These statuses must come back as ordinary responses with their bodies untouched. The 302
        // carries no Location header, so there is nothing to follow.
        answerWith(status, "{\"why\":\"no\"}");
        const ApiResponse response = blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x")));
        EXPECT_EQ(response.httpStatus, status);
        EXPECT_EQ(response.body, QByteArray("{\"why\":\"no\"}"));
    }
}

TEST_F(RequestLayer, UnknownMethodFailsWithoutSendingAnything)
{
    try {
        blockingWait(Api::_request(QStringLiteral("PATCH"), QStringLiteral("/api/user")));
        FAIL() << "no exception";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown method: PATCH"));
    }
    // The method is rejected before any connection is used, so the fixture's server has recorded
    // nothing.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RequestLayer, DecodesTheAnswerWithTheCharsetOfItsContentType)
{
    // The same é is one byte, E9, in ISO-8859-1 and two bytes, C3 A9, in UTF-8. An unknown charset
    // falls back to ISO-8859-1, which reads those two bytes as the two characters Ã and ©. The
    // quoted lower-case name without a space before it must be recognised as well.
    struct Case {
        const char* contentType;
        std::string body;
        QString text;
    } cases[] = {
        { "application/json", "\"caf\xE9\"", QStringLiteral("\"café\"") }, // no charset: ISO-8859-1
        { "application/json; charset=UTF-8", "\"caf\xC3\xA9\"", QStringLiteral("\"café\"") },
        { "application/json;charset=\"utf-8\"", "\"caf\xC3\xA9\"", QStringLiteral("\"café\"") },
        { "application/json; charset=ISO-8859-1", "\"caf\xE9\"", QStringLiteral("\"café\"") },
        { "application/json; charset=x-no-such-charset", "\"caf\xC3\xA9\"", QStringLiteral("\"cafÃ©\"") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        answerWith(200, c.body, c.contentType);
        const ApiResponse response = blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x")));
        // The decoding is done by text(); the body member holds bytes.
        EXPECT_EQ(response.text(), c.text);
    }
}

TEST_F(RequestLayer, TransportFailuresAreConnectionErrors)
{
    // Nobody listens on the port.
    QTcpServer closed;
    // Listening without a port number lets the system pick a free one. Closing the socket
    // afterwards leaves a port that refuses connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Api::setServerHost(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_THROW(blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x"))), ConnectionException);

    // A certificate nobody trusts: verification stays on.
    TlsTestServer stranger(false);
    // The handler would answer with a normal success, so the exception can come only from the
    // refused certificate.
    stranger.http().Get(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    stranger.start();
    Api::setServerHost(stranger.hostAndPort());
    EXPECT_THROW(blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x"))), ConnectionException);
    // The handshake fails before any HTTP is sent, so the identity header never reaches this
    // server.
    EXPECT_TRUE(stranger.requests().empty());

    // An answer cut off in the middle of its body.
    RawTlsServer cutOff("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n[1,2");
    // The head promises 100 bytes but only the four of [1,2 follow, so the length reveals that the
    // answer is incomplete.
    cutOff.useForApi();
    EXPECT_THROW(blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x"))), ConnectionException);
    // The failed request must not be repeated silently.
    EXPECT_EQ(cutOff.requests().size(), 1u);

    // A success whose content cannot be decoded is not a success with an empty body.
    RawTlsServer undecodable("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                             "Content-Length: 5\r\nConnection: close\r\n\r\nhello");
    // All five promised bytes arrive, so the transfer itself is complete; it is the decoding that
    // fails, as hello is not gzip data.
    undecodable.useForApi();
    EXPECT_THROW(blockingWait(Api::_request(QStringLiteral("DELETE"), QStringLiteral("/api/team/T1"))),
                 ConnectionException);

    // A name that does not resolve.
    Api::setServerHost(QStringLiteral("no-such-host.invalid"));
    // The top-level domain .invalid is reserved and never resolves in the public DNS.
    EXPECT_THROW(blockingWait(Api::_request(QStringLiteral("GET"), QStringLiteral("/api/x"))), ConnectionException);
}
