// The server's request paths and bodies from arbitrary bytes. The first byte picks an
// operation of the team service, the rest is its body (or the team hash and member id it is
// given); a path is split and decoded as the router does. Every answer is a JSON reply with a
// status below 500 and never carries the caller's identity except where it must.

#include "http/RequestPath.h"
#include "http/TeamEndpoints.h"
#include "service/TeamService.h"
#include "storage/SqliteStorage.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

using namespace bserver;

namespace {

const std::string kOwner = "fuzz-owner-identity-0123456789abcdef";
const std::string kMember = "fuzz-member-identity-0123456789abcde";

struct World {
    std::filesystem::path file;
    std::unique_ptr<SqliteStorage> storage;
    std::unique_ptr<TeamService> service;
    std::unique_ptr<TeamEndpoints> api;
    std::string team;
    long long runs = 0;

    void reset()
    {
        api.reset();
        service.reset();
        storage.reset();
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
        storage = std::make_unique<SqliteStorage>(file.string());
        ServiceSettings settings;
        settings.versionApp = "1.0.0";
        settings.clock = [] { return Millis { 1'800'000'000'000 }; };
        service = std::make_unique<TeamService>(*storage, settings);
        api = std::make_unique<TeamEndpoints>(*service);
        api->createUser(kOwner, R"({"name":"Owner","image_url":""})");
        api->createUser(kMember, R"({"name":"Member","image_url":""})");
        team = api->createTeam(kOwner, R"({"name":"Team"})").body["teamHash"].get<std::string>();
        api->joinTeam(kMember, team, "null");
    }
};

World& world()
{
    static World w = [] {
        World w;
        w.file = std::filesystem::temp_directory_path()
            / ("benchly-fuzz-server-" + std::to_string(::getpid()) + ".sqlite");
        w.reset();
        return w;
    }();
    return w;
}

void check(const Reply& reply)
{
    if (reply.status >= 500 || reply.status < 200)
        std::abort();
    (void)reply.body.dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    // The router's view of the bytes as a request target.
    const auto segments = RequestPath::segments(all);
    if (segments.empty() || segments.size() > all.size() + 1)
        std::abort();

    if (size == 0)
        return 0;
    World& w = world();
    // The database only grows; start over now and then so runs stay fast.
    if (++w.runs % 2000 == 0)
        w.reset();
    TeamEndpoints& svc = *w.api;
    const std::string body = all.substr(1);
    const auto caller = (data[0] & 0x80) ? kMember : kOwner;
    switch (data[0] % 12) {
    case 0:
        check(svc.createUser(std::string("fuzz-new-identity-0123456789abcdef-") + std::to_string(w.runs), body));
        break;
    case 1: check(svc.updateUser(caller, body)); break;
    case 2: check(svc.updateTelegramId(caller, body)); break;
    case 3: check(svc.createTeam(caller, body)); break;
    case 4: check(svc.renameTeam(caller, w.team, body)); break;
    case 5: check(svc.setStatus(caller, w.team, body)); break;
    case 6: check(svc.sync(caller, body)); break;
    case 7: check(svc.joinTeam(caller, body, "null")); break;
    case 8: check(svc.removeMember(kOwner, w.team, body, data[0] & 0x40, "null")); break;
    case 9: check(svc.getUser(body)); break;
    case 10: check(svc.leaveTeam(body, w.team, "null")); break;
    case 11: check(svc.sync(body, R"({"status_map":"{}"})")); break;
    }
    return 0;
}
