/*
 * Translates between HTTP-shaped input and TeamService: each endpoint checks the identity, reads
 * the fields it needs from the JSON body, calls the service and wraps the result in a Reply. The
 * checks come first and throw, so a request refused here has not reached the service. Endpoints
 * that need an identity run inside guarded(), the one place where exceptions become error answers.
 * sync() differs in its output: it fills the reply's text through syncAnswerText() and not its
 * JSON body.
 */
#include "http/TeamEndpoints.h"

#include "http/ApiError.h"
#include "http/JsonInput.h"
#include "http/JsonText.h"
#include "service/Identity.h"
#include "service/ServiceError.h"
#include "storage/StorageError.h"

#include <algorithm>

namespace bserver {

namespace {

constexpr std::size_t kMaxNameCharacters = 100;
constexpr std::size_t kMaxImageUrlCharacters = 2048;
constexpr std::size_t kMaxTelegramIdCharacters = 64;

using Json = nlohmann::ordered_json;

// A kind without a case of its own ends as 500, so a new kind needs its line here to reach the
// client as anything else.
int httpStatus(ServiceError::Kind kind)
{
    switch (kind) {
    case ServiceError::Kind::BadInput: return 400;
    case ServiceError::Kind::Forbidden: return 403;
    case ServiceError::Kind::NotFound: return 404;
    case ServiceError::Kind::Conflict: return 409;
    }
    return 500;
}

int httpStatus(StorageError::Kind kind)
{
    switch (kind) {
    case StorageError::Kind::BadInput: return 400;
    case StorageError::Kind::Unavailable: return 503;
    }
    return 500;
}

// The same { "error": message } shape as Router::error(), so clients read one format wherever a
// request fails.
Reply errorReply(int status, const std::string& message) { return Reply { status, Json { { "error", message } } }; }

// Runs an operation and turns its refusal, by this layer or those below, into an answer.
template <typename Operation> Reply guarded(Operation&& operation)
{
    // The message of each of these exceptions goes to the client word for word, so it must be fit
    // to be shown. Exceptions of unrelated types are not caught and pass on to whoever runs the
    // endpoint.
    try {
        return operation();
    } catch (const ApiError& e) {
        return errorReply(e.status(), e.what());
    } catch (const ServiceError& e) {
        return errorReply(httpStatus(e.kind()), e.what());
    } catch (const StorageError& e) {
        return errorReply(httpStatus(e.kind()), e.what());
    }
}

// Returns a reference into the caller's optional, valid only as long as that lives. A missing and
// a malformed identity get the same 401.
const std::string& wellFormedIdentity(const std::optional<std::string>& identity)
{
    if (!identity || !isWellFormedIdentity(*identity))
        throw ApiError(401, "missing or malformed X-User-Hash");
    return *identity;
}

// The key order is part of the output, since ordered_json keeps it; syncAnswerText() writes the
// same keys by hand, so change both together.
Json userJson(const UserView& user)
{
    return Json {
        { "name", user.name }, { "imageUrl", user.imageUrl }, { "hash", user.hash }, { "status", user.status }
    };
}

Json teamJson(const TeamView& team)
{
    return Json { { "name", team.name }, { "teamHash", team.teamHash }, { "ownerHash", team.ownerHash } };
}

// "status_map" is a string that itself holds JSON, hence the two parses: { "status_map":
// "{\"T\":{\"status\":1,\"ago\":5}}" } gives one SentStatus of "T", 1 and 5. An empty inner object
// gives an empty list, which is no error.
std::vector<SentStatus> parseStatusMap(const std::string& body)
{
    auto request = parseObjectBody(body);
    auto inner = parseBody(textField(request, "status_map", kMaxBodyBytes, true));
    if (!inner.is_object())
        throw ApiError(400, "\"status_map\" must hold a JSON object");
    std::vector<SentStatus> sent;
    for (auto& [teamHash, entry] : inner.items()) {
        // One bad entry refuses the whole request; nothing of the map is applied, as the service
        // is called only after all of it is read.
        if (!entry.is_object())
            throw ApiError(400, "every \"status_map\" entry must be an object");
        long long status = integerField(entry, "status");
        long long ago = integerField(entry, "ago");
        sent.push_back({ teamHash, status, ago });
    }
    return sent;
}

int parseStatusText(const std::string& text)
{
    // Digits only, because stoi() would also take "+1" or " 1"; at most three of them, so the
    // value stays within 999 and stoi() cannot overflow. Whether such a status exists is not
    // decided here.
    if (text.empty() || text.size() > 3
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw ApiError(400, "\"user_status\" must be a status code in decimal");
    int status = std::stoi(text);
    // One spelling per code: "01" is not "1".
    if (std::to_string(status) != text)
        throw ApiError(400, "\"user_status\" must be a status code in decimal");
    return status;
}

} // namespace

TeamEndpoints::TeamEndpoints(TeamService& service)
    : m_service(service)
{ }

Reply TeamEndpoints::createUser(const std::optional<std::string>& identity, const std::string& body)
{
    return guarded([&] {
        // Checked before the body, so a caller without a valid identity gets 401 whatever the body
        // holds.
        const auto& id = wellFormedIdentity(identity);
        auto request = parseObjectBody(body);
        auto name = textField(request, "name", kMaxNameCharacters);
        auto imageUrl = textField(request, "image_url", kMaxImageUrlCharacters);
        return Reply { 201, userJson(m_service.createUser(id, name, imageUrl)) };
    });
}

Reply TeamEndpoints::updateUser(const std::optional<std::string>& identity, const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        auto request = parseObjectBody(body);
        auto name = textField(request, "name", kMaxNameCharacters);
        auto imageUrl = textField(request, "image_url", kMaxImageUrlCharacters);
        return Reply { 200, userJson(m_service.updateUser(id, name, imageUrl)) };
    });
}

Reply TeamEndpoints::getUser(const std::optional<std::string>& identity)
{
    return guarded([&] { return Reply { 200, userJson(m_service.getUser(wellFormedIdentity(identity))) }; });
}

Reply TeamEndpoints::updateTelegramId(const std::optional<std::string>& identity, const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        auto telegramId = textField(parseObjectBody(body), "telegram_id", kMaxTelegramIdCharacters);
        m_service.updateTelegramId(id, telegramId);
        // Echoes the id as it was read from the request, not a value returned by the service.
        return Reply { 200, Json { { "telegram_id", telegramId } } };
    });
}

Reply TeamEndpoints::createTeam(const std::optional<std::string>& identity, const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        auto name = textField(parseObjectBody(body), "name", kMaxNameCharacters);
        return Reply { 201, teamJson(m_service.createTeam(id, name)) };
    });
}

Reply TeamEndpoints::joinTeam(const std::optional<std::string>& identity, const std::string& teamHash,
                              const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        // No field of the body is used. It is still parsed before the service call, so a body that
        // parseBody() refuses leaves the membership untouched.
        parseBody(body);
        return Reply { 200, teamJson(m_service.joinTeam(id, teamHash)) };
    });
}

Reply TeamEndpoints::renameTeam(const std::optional<std::string>& identity, const std::string& teamHash,
                                const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        auto name = textField(parseObjectBody(body), "name", kMaxNameCharacters);
        return Reply { 200, teamJson(m_service.renameTeam(id, teamHash, name)) };
    });
}

Reply TeamEndpoints::deleteTeam(const std::optional<std::string>& identity, const std::string& teamHash,
                                const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        parseBody(body);
        m_service.deleteTeam(id, teamHash);
        // The whole JSON body is the bare literal true, as there is no team left to describe.
        return Reply { 200, true };
    });
}

Reply TeamEndpoints::leaveTeam(const std::optional<std::string>& identity, const std::string& teamHash,
                               const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        parseBody(body);
        m_service.leaveTeam(id, teamHash);
        return Reply { 200, true };
    });
}

Reply TeamEndpoints::removeMember(const std::optional<std::string>& identity, const std::string& teamHash,
                                  const std::string& memberPublicId, bool block, const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        parseBody(body);
        // `block` comes from the route, not from the body, and the answer is the same either way.
        m_service.removeMember(id, teamHash, memberPublicId, block);
        return Reply { 200, true };
    });
}

Reply TeamEndpoints::setStatus(const std::optional<std::string>& identity, const std::string& teamHash,
                               const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        // The code is sent as text, such as "3", and not as a JSON number.
        int status = parseStatusText(textField(parseObjectBody(body), "user_status", 3));
        m_service.setStatus(id, teamHash, status);
        return Reply { 200, true };
    });
}

Reply TeamEndpoints::sync(const std::optional<std::string>& identity, const std::string& body)
{
    return guarded([&] {
        const auto& id = wellFormedIdentity(identity);
        auto sent = parseStatusMap(body);
        Reply reply;
        // Only the text is set: Router::reply() sends it as it is and leaves the body
        // unserialized. The status stays the one a new Reply has.
        reply.text = syncAnswerText(m_service.sync(id, sent));
        return reply;
    });
}

std::string syncAnswerText(const std::vector<TeamBoard>& boards)
{
    // Every board asks for this at least once a minute: written straight, in the key order
    // of userJson() and teamJson().
    JsonText out(512 * boards.size() + 2);
    // No boards give "[]". Commas and brackets are written by hand, so each raw() piece must fit
    // the one before it.
    out.raw("[");
    for (std::size_t b = 0; b < boards.size(); ++b) {
        const auto& team = boards[b].team;
        // Every board but the first starts with a comma. The pieces before string() end at the
        // colon, without a quote, because string() writes the value as a complete JSON string;
        // names must go through it and never through raw().
        out.raw(b ? ",{\"team\":{\"name\":" : "{\"team\":{\"name\":").string(team.name);
        out.raw(",\"teamHash\":").string(team.teamHash).raw(",\"ownerHash\":").string(team.ownerHash);
        out.raw("},\"list\":[");
        const auto& members = boards[b].members;
        for (std::size_t m = 0; m < members.size(); ++m) {
            const auto& member = members[m];
            // One member comes out as {"name":"Ann","imageUrl":"","hash":"h1","status":1}; the
            // status is a number, without quotes.
            out.raw(m ? ",{\"name\":" : "{\"name\":").string(member.name);
            out.raw(",\"imageUrl\":").string(member.imageUrl).raw(",\"hash\":").string(member.hash);
            out.raw(",\"status\":").number(member.status).raw("}");
        }
        out.raw("]}");
    }
    out.raw("]");
    return out.take();
}

// Takes no identity and stays outside guarded(). Its route is marked as needing no storage, so it
// runs at once inside Router::route() and must stay quick.
Reply TeamEndpoints::lastVersion() const { return Reply { 200, Json { { "version_app", m_service.lastVersion() } } }; }

} // namespace bserver
