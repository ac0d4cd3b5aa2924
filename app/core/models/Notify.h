#pragma once

#include "core/containers/OrderedMap.h"
#include "core/records/Team.h"
#include "core/models/TeamDataCore.h"
#include "core/records/User.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The online watch list: the coworkers the user wants to be told about when they come
// online, each with the teams he is watched in, and the four alerts that announce one
// (desktop notification, alert box, sound, task-bar badge). One instance per process,
// created on first use from the setting "notifyCollection"; stored after every change.
// Only the UI thread uses it.
class Notify {
public:
    // The sound played for an alert, among the application's resources.
    static constexpr const char* soundResource = ":/assets/audio/notify2.wav";

    static Notify& instance();
    // Discards the instance; the next instance() reads the settings again (tests).
    static void resetInstance();

    // Whether the user is watched in any team.
    bool isNotify(const User& user) const;
    // Watches the user in the team; stores the list unless the watch existed already.
    void addNotify(const User& user, const Team& team);
    // Stops watching the user in the team; stores the list unless there was no such watch.
    void removeNotify(const QString& userHash, const QString& teamHash);

    // Writes toJson() to "notifyCollection".
    void save();
    // Compact JSON: {"userHash": ["teamHash", ...], ...} in watch-list order.
    QString toJson() const;
    // Replaces the watch list by the stored form. Text that is not a JSON object of string
    // arrays gives an empty watch list (and a warning); nothing is stored here.
    void fromJson(const QString& text);

    // userHash -> team hashes, in insertion order; a user is a key only while watched somewhere.
    const OrderedMap<QStringList>& watchList() const { return m_watchList; }
    // Every (user hash, team hash) pair, in map order and list order.
    QList<QPair<QString, QString>> watchedPairs() const;

    // The four alerts. None waits for anything.
    // The task-bar badge: "1" when on, none when off.
    void notifyMeIcon(bool on);
    // Plays the alert sound once.
    void notifyMeSound();
    // The alert box "User <name> is online"; its closing clears the badge.
    void notifyMeAlert(const User& user);
    // The desktop notification "User <name> is online"; each of its events clears the badge.
    void notifyMeSystem(const User& user);

    // The alert sequence for a coworker who came online: notification, alert box and sound,
    // each as its setting ("notifyTypeSystem", "notifyTypeAlert", "notifyTypeSound") allows,
    // then the badge "1".
    void notifyMeWhenCoworkerOnline(const User& user);

    // The watch check after a refresh of the teams. Visits a snapshot of every watched pair:
    // a team no longer in `teams` drops the pair; a watched member found online in his team
    // is announced (notifyMeWhenCoworkerOnline) and the pair dropped; otherwise the pair stays
    // (also when the member is no longer listed in a known team).
    void checkOnline(const TeamMap& teams);

    // The title of the alerts for a user: "User " + name + " is online".
    static QString onlineTitle(const User& user);

    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

private:
    Notify();

    OrderedMap<QStringList> m_watchList;
};
