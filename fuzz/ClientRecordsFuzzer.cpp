// The client's JSON records and the synchronisation answer from arbitrary text: Team, User and
// TeamComplex read their JSON or throw JsonFormatException; the stored collection text loads or
// throws leaving the collection as it was; a sync answer merges whole or throws changing nothing.

#include "core/Exceptions/JsonFormatException.h"
#include "core/records/SettingsApp.h"
#include "core/records/Team.h"
#include "core/records/TeamComplex.h"
#include "core/models/TeamDataCore.h"
#include "core/records/User.h"

#include <QCoreApplication>
#include <QDir>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

using Json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // The collection is saved at every change: keep the settings file in memory where we can.
    const QDir base(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
    const QString dir = base.filePath(QStringLiteral("benchly-fuzz-client-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(dir);
    SettingsApp::initAt(dir + QStringLiteral("/benchly.ini"));
    SettingsApp::setMyHashId(QStringLiteral("MyOwnHashId0123456789abcdefghi"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every input starts from an empty collection.
    SettingsApp::setTeamCollection(QString());
    TeamDataCore::resetInstance();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_discarded()) {
        try {
            const Team team = Team::fromJson(json);
            if (Team::fromJson(team.toJson()) != team)
                std::abort();
            (void)team.getDisplayName();
        } catch (const JsonFormatException&) { }
        try {
            (void)User::fromJson(json);
        } catch (const JsonFormatException&) { }
        try {
            const TeamComplex record = TeamComplex::fromJson(json);
            (void)TeamComplex::fromJson(record.toJson());
        } catch (const JsonFormatException&) { }

        auto& core = TeamDataCore::instance();
        const QString before = core.toJson();
        try {
            core.mergeAnswer(json);
        } catch (const JsonFormatException&) {
            if (core.toJson() != before)
                std::abort(); // an answer of the wrong shape changed the collection
        }
    }

    // The stored collection text.
    auto& core = TeamDataCore::instance();
    const QString before = core.toJson();
    try {
        core.fromJson(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        (void)core.getMyStatus2();
    } catch (const std::exception&) {
        if (core.toJson() != before)
            std::abort();
    }
    TeamDataCore::resetInstance();
    return 0;
}
