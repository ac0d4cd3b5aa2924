/*
 * Carries the calls to the team server as coroutines. An endpoint builds a path and usually a JSON
 * body, and _request encodes the path, adds headers and TLS settings, sends through the current
 * thread's network manager and waits for the reply or the time limit. The resulting ApiResponse
 * goes back to the endpoint, which accepts or refuses the status and parses the body if it needs
 * it. Host and extra certificates are shared by all threads behind one mutex, so changing them
 * affects only requests built later.
 */
#include "core/Api/Api.h"

#include "core/Api/ApiConnection.h"
#include "BenchlyVersion.h"
#include "core/Exceptions/ApiException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/Exceptions/UserNotFoundException.h"
#include "core/records/SettingsApp.h"

#include <QCoreApplication>
#include "core/async/ReplyFinished.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

// Server address and trust, fixed on first use unless a tool or test replaces them.
struct Endpoint {
    std::mutex mutex;
    bool loaded = false;
    QString host;
    QList<QSslCertificate> extraCertificates;

    // The caller must hold the mutex, which is not recursive, so this must not lock it again. The
    // environment is read once; later changes to the variables have no effect.
    void loadLocked()
    {
        if (loaded)
            return;
        loaded = true;
        const QString fromEnv = qEnvironmentVariable("BENCHLY_SERVER").trimmed();
        host = fromEnv.isEmpty() ? QStringLiteral(BENCHLY_SERVER_HOST_DEFAULT) : fromEnv;
        const QString bundle = qEnvironmentVariable("BENCHLY_CA_BUNDLE");
        if (!bundle.isEmpty())
            extraCertificates = QSslCertificate::fromPath(bundle, QSsl::Pem);
    }
};

Endpoint& endpoint()
{
    static Endpoint instance;
    return instance;
}

// Built afresh for each request, so a certificate added at run time counts from the next request
// on. The extra certificates are added to the default configuration's list and do not replace it.
QSslConfiguration sslConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    Endpoint& e = endpoint();
    std::lock_guard lock(e.mutex);
    e.loadLocked();
    if (!e.extraCertificates.isEmpty())
        config.addCaCertificates(e.extraCertificates);
    return config;
}

// The QPointer turns null once the manager is deleted, so a second run of the deleting routine
// does nothing.
QPointer<QNetworkAccessManager>& applicationThreadManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

// Runs first thing in the application's destructor: the manager's TLS sockets must close
// while the application object still exists.
void deleteApplicationThreadManager() { delete applicationThreadManager().data(); }

// One network manager per thread, living as long as its thread (or the application).
QNetworkAccessManager& networkManager()
{
    static thread_local QPointer<QNetworkAccessManager> manager;
    // Null on the thread's first call, and again after the manager was deleted, for instance when
    // one application object has gone and another has taken its place.
    if (!manager) {
        manager = new QNetworkAccessManager();
        QThread* thread = QThread::currentThread();
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == thread) {
            applicationThreadManager() = manager;
            qAddPostRoutine(deleteApplicationThreadManager);
        } else {
            // Qt still carries out deferred deletions after a thread emits finished, so the
            // manager is destroyed on the thread it belongs to.
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
        }
    }
    return *manager;
}

using Json = nlohmann::ordered_json;

// The failure for an answer an endpoint does not accept.
ApiException standardFailure(const ApiResponse& response)
{
    // The body is inserted last, so a "%1" inside the server's text is left as it is.
    return ApiException(QStringLiteral("http status: %1 body: %2").arg(response.httpStatus).arg(response.text()));
}

// The body is decoded by its charset and encoded again as UTF-8, which the JSON parser expects. An
// empty body is a parse error too, and at most 200 characters of the answer enter the message.
Json parseBody(const ApiResponse& response)
{
    try {
        return Json::parse(response.text().toStdString());
    } catch (const Json::parse_error&) {
        throw ApiException(QStringLiteral("The server's answer is not JSON: ") + response.text().left(200));
    }
}

Json text(const QString& value) { return value.toStdString(); }

void tellConnection(bool connected) { emit ApiConnection::instance().observed(connected); }

// Runs an exchange that keeps the connection indicator: a connection failure is told as such.
QCoro::Task<ApiResponse> tracked(QCoro::Task<ApiResponse> exchange)
{
    // A failure of the exchange is kept in its task and rethrown by co_await, so the await has to
    // stand inside the try. Timeouts and other failures pass through without touching the
    // indicator.
    try {
        co_return co_await std::move(exchange);
    } catch (const ConnectionException&) {
        tellConnection(false);
        throw;
    }
}

// Deletion is left to the event loop because the coroutine may resume while the reply is still
// emitting a signal; deleting it there would destroy the sender in the middle of its own call.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Whether the reply holds a whole HTTP answer. Qt reports a status of 400 or more as an
// error of its own (401 AuthenticationRequired, 404 ContentNotFound, 407
// ProxyAuthenticationRequired, 503 ServiceUnavailable, ...): such an answer did arrive. Any
// other error means it did not arrive whole: no connection, a broken one, an answer cut off
// after its status line, or content that could not be decoded.
bool isWholeAnswer(const QVariant& status, QNetworkReply::NetworkError error)
{
    // There is no status code when not even the status line arrived.
    if (!status.isValid())
        return false;
    if (error == QNetworkReply::NoError)
        return true;
    // Below 400 Qt reports no error for the status itself, so an error here means a damaged
    // transfer: 200 with RemoteHostClosedError is not whole.
    const int code = status.toInt();
    if (code < 400)
        return false;
    // This error lies among the proxy errors, below the range tested next, so it needs its own
    // case.
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return code == 407;
    // Relies on the order of Qt's enum, where connection and proxy errors come before
    // ContentAccessDenied. A 404 with ContentNotFoundError passes, while a 503 whose connection
    // broke does not. ProtocolFailure lies inside the range and is excluded by name.
    return error >= QNetworkReply::ContentAccessDenied && error != QNetworkReply::ProtocolFailure;
}

// "/" and "%" are not in the list, so inside a segment they become "%2F" and "%25" and can neither
// split the path nor pass for an escape.
bool keepsLiteral(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~': // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')': // sub-delimiters
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@': return true;
    default: return false;
    }
}

} // namespace

QString Api::serverHost()
{
    Endpoint& e = endpoint();
    std::lock_guard lock(e.mutex);
    e.loadLocked();
    return e.host;
}

void Api::setServerHost(const QString& hostAndPort)
{
    Endpoint& e = endpoint();
    std::lock_guard lock(e.mutex);
    // Loading first keeps a later first use from overwriting the new host with the environment's,
    // and still reads the certificate bundle.
    e.loadLocked();
    e.host = hostAndPort;
}

QSslConfiguration Api::tlsConfiguration() { return sslConfiguration(); }

void Api::addTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    Endpoint& e = endpoint();
    std::lock_guard lock(e.mutex);
    // Loading later would assign the bundle's certificates over the ones added here.
    e.loadLocked();
    for (const QSslCertificate& certificate : certificates) {
        if (!e.extraCertificates.contains(certificate))
            e.extraCertificates.append(certificate);
    }
}

QByteArray Api::_encodePathSegment(const QString& segment)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = segment.toUtf8();
    QByteArray out;
    // Three bytes, "%XX", is the most one input byte can take, so the buffer does not grow in the
    // loop.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // char may be signed; without the cast a UTF-8 byte above 0x7F could give a negative index
        // into hex. As unsigned, 0xC3 gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (keepsLiteral(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Splitting keeps empty pieces, so leading and trailing slashes survive: "/api/team/" becomes "",
// "api", "team", "" and is joined back unchanged.
QUrl Api::_getUri(const QString& path)
{
    QByteArrayList segments;
    for (const QString& piece : path.split(QLatin1Char('/')))
        segments << _encodePathSegment(piece);
    QUrl url(QStringLiteral("https://") + serverHost());
    // The path is already percent-encoded, and tolerant mode keeps its escapes; decoded mode would
    // turn "%2F" into "%252F".
    url.setPath(QString::fromLatin1(segments.join('/')), QUrl::TolerantMode);
    return url;
}

// The arguments are copies held in the coroutine's frame, so a caller's temporaries may go while
// the request is waiting. Statuses below 500, including 3xx and 4xx, are returned for the endpoint
// to judge.
QCoro::Task<ApiResponse> Api::_request(QString method, QString path, std::optional<nlohmann::ordered_json> body,
                                       std::optional<Headers> customHeader)
{
    if (method != QLatin1String("GET") && method != QLatin1String("POST") && method != QLatin1String("PUT")
        && method != QLatin1String("DELETE"))
        throw ApiException(QStringLiteral("Unknown method: ") + method);

    const QUrl uri = _getUri(path);
    // The HTTP client resolves "." and ".." segments before sending (and also empties
    // two-character segments that start with "."), so such a path would reach another
    // resource: "/api/team/T/user/../" would become "/api/team/T/". It is not sent.
    constexpr auto onTheWire = QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority;
    if (uri.toEncoded(onTheWire) != uri.toEncoded(onTheWire | QUrl::NormalizePathSegments))
        throw ApiException(QStringLiteral("Invalid path: a segment such as \".\" or \"..\" cannot be sent intact"));

    Headers headers {
        { "Content-Type", "application/json; charset=UTF-8" },
        { "X-User-Hash", SettingsApp::getMyHashId().toUtf8() },
        { "X-Error", "true" },
    };
    if (customHeader) {
        for (const auto& header : *customHeader) {
            // Names are compared without regard to case, so a custom "x-user-hash" changes the
            // default entry and no second one is added.
            auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& h) {
                return h.first.compare(header.first, Qt::CaseInsensitive) == 0;
            });
            if (same != headers.end())
                same->second = header.second;
            else
                headers.append(header);
        }
    }

    QNetworkRequest request(uri);
    for (const auto& [name, value] : headers) {
        // A line break would end the header and let the value add headers of its own.
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            throw ApiException(QStringLiteral("Invalid value for the header ") + QString::fromLatin1(name));
        request.setRawHeader(name, value);
    }
    // Every request has its own HTTP/1.1 connection, closed once the answer is in.
    request.setRawHeader("Connection", "close");
    // HTTP/2 would put several requests on one shared connection.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(sslConfiguration());
    // A redirect comes back as a plain 3xx answer, so the user's hash is not sent on to the
    // address it names.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The requests carry the headers above and nothing the server asked to have sent back.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    const QByteArray bodyText = body ? QByteArray::fromStdString(body->dump()) : QByteArrayLiteral("null");

    QNetworkAccessManager& manager = networkManager();
    // The flag and the timer live in the coroutine's frame and stay valid across the wait. The
    // timer starts before the request does, so connecting and the TLS handshake count towards the
    // limit.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
    limit.setInterval(_timeoutApi);
    limit.start();

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    if (method == QLatin1String("GET"))
        reply.reset(manager.get(request));
    else if (method == QLatin1String("POST"))
        reply.reset(manager.post(request, bodyText));
    else if (method == QLatin1String("PUT"))
        reply.reset(manager.put(request, bodyText));
    else
        reply.reset(manager.sendCustomRequest(request, "DELETE", bodyText));

    QNetworkReply* raw = reply.get();
    // The flag must be set before abort(), which emits finished at once and may resume the
    // coroutine that reads it. No event loop runs between starting the timer and this connection,
    // so a timeout cannot slip by.
    QObject::connect(&limit, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });

    co_await replyFinished(raw);
    limit.stop();

    // This has to come before the test for a whole answer: an aborted reply fails that test and
    // would be reported as a lost connection.
    if (timedOut)
        throw TimeoutException(
            QStringLiteral("No answer from the server within %1 seconds").arg(_timeoutApi.count() / 1000));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!isWholeAnswer(status, raw->error()))
        throw ConnectionException(raw->errorString());

    ApiResponse response;
    response.httpStatus = status.toInt();
    response.headers = raw->rawHeaderPairs();
    response.body = raw->readAll();

    if (response.httpStatus >= 500)
        throw ApiException(QStringLiteral("Server error: ") + QString::fromUtf8(response.body));
    co_return response;
}

// --- endpoints --------------------------------------------------------------------------

namespace {

// The profile fields as the server takes them ("image_url" on the wire).
Json profileBody(const User& user)
{
    return Json { { "name", text(user.name) }, { "image_url", text(user.imageUrl) } };
}

} // namespace

// Only 201 counts as success; even a 200 is a failure here.
QCoro::Task<bool> Api::createUser(User user)
{
    const ApiResponse response
        = co_await _request(QStringLiteral("POST"), QStringLiteral("/api/user"), profileBody(user));
    if (response.httpStatus != 201)
        throw standardFailure(response);
    co_return true;
}

QCoro::Task<bool> Api::updateUser(User user)
{
    const ApiResponse response
        = co_await _request(QStringLiteral("PUT"), QStringLiteral("/api/user"), profileBody(user));
    if (response.httpStatus != 200)
        throw standardFailure(response);
    co_return true;
}

// The path names no user. The hash travels as X-User-Hash in place of the application's own, so
// the server answers as it would to that user. Both 403 and 404 are taken to mean an unknown hash.
QCoro::Task<User> Api::getUserByHash(QString hash)
{
    const Headers asThatUser { { "X-User-Hash", hash.toUtf8() } };
    const ApiResponse response
        = co_await _request(QStringLiteral("GET"), QStringLiteral("/api/user"), std::nullopt, asThatUser);
    if (response.httpStatus == 403 || response.httpStatus == 404)
        throw UserNotFoundException();
    if (response.httpStatus != 200)
        throw standardFailure(response);
    co_return User::fromJson(parseBody(response));
}

QCoro::Task<bool> Api::updateUserTelegramId(QString id)
{
    const Json body = Json { { "telegram_id", text(id) } };
    const ApiResponse response = co_await _request(QStringLiteral("PUT"), QStringLiteral("/api/user/telegram"), body);
    if (response.httpStatus != 200)
        throw standardFailure(response);
    co_return true;
}

QCoro::Task<Team> Api::createTeam(Team team)
{
    const Json body = Json { { "name", text(team.name) } };
    const ApiResponse response = co_await _request(QStringLiteral("POST"), QStringLiteral("/api/team"), body);
    if (response.httpStatus != 201)
        throw standardFailure(response);
    co_return Team::fromJson(parseBody(response));
}

// No body is given, so the team's hash in the path is all that identifies it. The status must be
// checked before parsing, as a refusal need not hold a team.
QCoro::Task<Team> Api::joinTeam(Team team)
{
    const ApiResponse response = co_await _request(
        QStringLiteral("POST"), QStringLiteral("/api/team/") + team.teamHash + QStringLiteral("/user"));
    if (response.httpStatus == 404)
        throw ApiException(QStringLiteral("Not found team with hash: ") + team.teamHash);
    if (response.httpStatus != 200)
        throw standardFailure(response);
    Team joined = Team::fromJson(parseBody(response));
    // A name the caller already has wins over the server's; an empty one leaves the server's in
    // place.
    if (!team.name.isEmpty())
        joined.name = team.name;
    co_return joined;
}

QCoro::Task<bool> Api::updateTeam(Team team)
{
    const Json body = Json { { "name", text(team.name) } };
    const ApiResponse response
        = co_await _request(QStringLiteral("PUT"), QStringLiteral("/api/team/") + team.teamHash, body);
    if (response.httpStatus != 200)
        throw standardFailure(response);
    co_return true;
}

// Removals: an answer of 404 means the server no longer has it, which is what was asked.
static QCoro::Task<bool> removeAt(QString path)
{
    const ApiResponse response = co_await Api::_request(QStringLiteral("DELETE"), path);
    if (response.httpStatus != 200 && response.httpStatus != 404)
        throw standardFailure(response);
    co_return true;
}

// Not a coroutine itself: it hands on the task of removeAt(), which holds its own copy of the
// path.
QCoro::Task<bool> Api::deleteTeam(Team team) { return removeAt(QStringLiteral("/api/team/") + team.teamHash); }

QCoro::Task<bool> Api::unjoinTeam(Team team)
{
    return removeAt(QStringLiteral("/api/team/") + team.teamHash + QStringLiteral("/user"));
}

// With block the path ends in "/user/<hash>/block", without it in "/user/<hash>/"; the trailing
// slash stays because _getUri keeps empty segments.
QCoro::Task<bool> Api::deleteUserFromTeam(User user, Team team, bool block)
{
    return removeAt(QStringLiteral("/api/team/") + team.teamHash + QStringLiteral("/user/") + user.hash
                    + QStringLiteral("/") + (block ? QStringLiteral("block") : QString()));
}

QCoro::Task<bool> Api::sendTeamStatus(Team team, benchly::StatusCode status)
{
    // The code goes out as a JSON string, so 2 is sent as "2" and not as a number.
    const Json body = Json { { "user_status", std::to_string(benchly::toInt(status)) } };
    const ApiResponse response = co_await tracked(_request(
        QStringLiteral("POST"), QStringLiteral("/api/team/") + team.teamHash + QStringLiteral("/status/"), body));
    // Any answer that reaches here shows the server reachable, a refusal included.
    tellConnection(true);
    if (response.httpStatus != 200)
        throw standardFailure(response);
    co_return true;
}

QCoro::Task<Json> Api::sync(Json statusMap)
{
    // The map is encoded twice: it is dumped to JSON text, which then becomes a string value in
    // the outer object.
    const Json body = Json { { "status_map", statusMap.dump() } };
    const ApiResponse response = co_await tracked(_request(QStringLiteral("POST"), QStringLiteral("/api/sync"), body));
    // A refused sync throws before the indicator is told anything, unlike in sendTeamStatus. A 200
    // counts as connected even if its body then fails to parse.
    if (response.httpStatus != 200)
        throw standardFailure(response);
    tellConnection(true);
    co_return parseBody(response);
}

// An empty string stands for a failed connection, a status other than 200 or a missing version.
// Timeouts, 5xx answers and bodies that are not JSON still throw, so callers must handle those.
QCoro::Task<QString> Api::getLastVersion()
{
    ApiResponse response;
    try {
        response = co_await _request(QStringLiteral("GET"), QStringLiteral("/api/version/app/last"));
    } catch (const ConnectionException&) {
        co_return QString();
    }
    if (response.httpStatus != 200)
        co_return QString();
    const Json body = parseBody(response);
    if (!body.is_object())
        co_return QString();
    const auto version = body.find("version_app");
    // The type is tested before get(), which would throw for a number or null.
    co_return version != body.end() && version->is_string() ? QString::fromStdString(version->get<std::string>())
                                                            : QString();
}
