/*
 * Keeps a map from user hash to team hashes and turns a watched coworker's presence into alerts.
 * addNotify and removeNotify write each change to the settings at once, and the constructor reads
 * that text back through fromJson. checkOnline walks the watched pairs, announces a member it
 * finds online and then drops the pair, so one watch fires once. Badge, sound player and alert box
 * may be absent on a platform, and their alerts are then skipped.
 */
#include "core/models/Notify.h"

#include "core/records/SettingsApp.h"
#include "core/containers/InstanceSlot.h"
#include "core/diagnostics/ErrorZone.h"
#include "platform/IAlertBox.h"
#include "platform/IBadge.h"
#include "platform/IDesktopNotifier.h"
#include "platform/ISoundPlayer.h"
#include "platform/Platform.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Clears the badge; what every event of a notification and the closing of the alert box do.
void clearBadge()
{
    if (IBadge* badge = Platform::badge())
        badge->setLabel(QString());
}

} // namespace

Notify& Notify::instance()
{
    return InstanceSlot<Notify>::get([] { return new Notify(); });
}

void Notify::resetInstance() { InstanceSlot<Notify>::reset(); }

Notify::Notify()
{
    // An empty setting simply leaves the list empty; passed to fromJson it would fail to parse and
    // cause the warning.
    const QString stored = SettingsApp::getNotifyCollection();
    if (!stored.isEmpty())
        fromJson(stored);
}

bool Notify::isNotify(const User& user) const { return m_watchList.contains(user.hash); }

void Notify::addNotify(const User& user, const Team& team)
{
    // The list is edited in place, so a user who is already watched keeps his position in the map
    // and the new team goes to the end of his list.
    for (auto& [userHash, teams] : m_watchList) {
        if (userHash != user.hash)
            continue;
        if (teams.contains(team.teamHash))
            return;
        teams.append(team.teamHash);
        save();
        return;
    }
    m_watchList.insert(user.hash, QStringList { team.teamHash });
    save();
}

void Notify::removeNotify(const QString& userHash, const QString& teamHash)
{
    for (auto& [key, teams] : m_watchList) {
        if (key != userHash)
            continue;
        if (!teams.removeOne(teamHash))
            return;
        // The key must go with its last team, because isNotify asks only whether the key exists.
        // Removing an entry inside the loop works because the function returns before the
        // iteration would advance.
        if (teams.isEmpty())
            m_watchList.remove(userHash);
        save();
        return;
    }
}

void Notify::save() { SettingsApp::setNotifyCollection(toJson()); }

QString Notify::toJson() const
{
    Json object = Json::object();
    for (const auto& [userHash, teams] : m_watchList) {
        Json list = Json::array();
        for (const QString& teamHash : teams)
            list.push_back(teamHash.toStdString());
        object[userHash.toStdString()] = std::move(list);
    }
    return QString::fromStdString(object.dump());
}

void Notify::fromJson(const QString& text)
{
    OrderedMap<QStringList> read;
    // With exceptions off, malformed text yields a discarded value, which is not an object, so it
    // takes the same path as JSON of the wrong shape.
    const Json json = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    bool valid = json.is_object();
    for (auto it = json.begin(); valid && it != json.end(); ++it) {
        // A value that is not an array still enters the inner loop, but valid stays false, so
        // nothing of it is inserted and the outer loop ends.
        valid = it.value().is_array();
        QStringList teams;
        for (const Json& teamHash : it.value()) {
            if (!teamHash.is_string()) {
                valid = false;
                break;
            }
            teams.append(QString::fromStdString(teamHash.get<std::string>()));
        }
        // A member with an empty list watches nothing; it is not kept.
        if (valid && !teams.isEmpty())
            read.insert(QString::fromStdString(it.key()), teams);
    }
    // One bad member rejects the whole list: for {"a": ["t"], "b": [2]} the entry a has already
    // been read, and it is cleared again here.
    if (!valid) {
        qWarning("The stored watch list is not an object of text lists; starting with an empty one");
        read.clear();
    }
    m_watchList = std::move(read);
}

QList<QPair<QString, QString>> Notify::watchedPairs() const
{
    QList<QPair<QString, QString>> pairs;
    for (const auto& [userHash, teams] : m_watchList) {
        for (const QString& teamHash : teams)
            pairs.append({ userHash, teamHash });
    }
    return pairs;
}

void Notify::notifyMeIcon(bool on)
{
    if (IBadge* badge = Platform::badge())
        badge->setLabel(on ? QStringLiteral("1") : QString());
}

void Notify::notifyMeSound()
{
    if (ISoundPlayer* player = Platform::soundPlayer())
        player->play(QString::fromLatin1(soundResource));
}

void Notify::notifyMeAlert(const User& user)
{
    if (IAlertBox* box = Platform::alertBox())
        box->show(onlineTitle(user), QString(), &clearBadge);
}

void Notify::notifyMeSystem(const User& user)
{
    Platform::desktopNotifier().show(onlineTitle(user), QString(),
                                     [](NotificationEvent, const QString&) { clearBadge(); });
}

void Notify::notifyMeWhenCoworkerOnline(const User& user)
{
    // Each step stands on its own: one that fails goes to the crash reporter and the others
    // still run.
    if (SettingsApp::getNotifyTypeSystem())
        ErrorZone::guard("call", [&] { notifyMeSystem(user); });
    if (SettingsApp::getNotifyTypeAlert())
        ErrorZone::guard("call", [&] { notifyMeAlert(user); });
    if (SettingsApp::getNotifyTypeSound())
        ErrorZone::guard("call", [&] { notifyMeSound(); });
    ErrorZone::guard("call", [&] { notifyMeIcon(true); });
}

void Notify::checkOnline(const TeamMap& teams)
{
    // The pairs are copies, so removeNotify may change m_watchList during the loop and the hashes
    // passed to it stay valid when their map entry disappears.
    for (const auto& [userHash, teamHash] : watchedPairs()) {
        if (!teams.contains(teamHash)) {
            removeNotify(userHash, teamHash);
            continue;
        }
        const std::shared_ptr<TeamComplex> team = teams.value(teamHash);
        // A known team without a record says nothing about its members, so the watch is kept for a
        // later check.
        if (!team)
            continue;
        for (const User& member : team->userCollection) {
            if (member.hash != userHash)
                continue;
            if (member.isOnline()) {
                notifyMeWhenCoworkerOnline(member);
                removeNotify(userHash, teamHash);
            }
            break;
        }
    }
}

QString Notify::onlineTitle(const User& user)
{
    return QStringLiteral("User ") + user.name + QStringLiteral(" is online");
}
