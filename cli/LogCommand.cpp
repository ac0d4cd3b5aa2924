// benchly-cli log: the time log of the board, read without changing any file.
#include "CliCommand.h"

#include "core/time/LocalDay.h"
#include "core/models/MemoryTimeLogBox.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>
#include <boxstore/Env.h>
#include <boxstore/ReadOnlyBox.h>

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shown by --help through the registration below and again after a failure with exit code 2. The
// later lines carry their own indent because both places put text before the first line only.
const char* const kUsage
    = "log teams|raw|md1|md2|stats [--team HASH] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--dir DIR]\n"
      "                      print the time log of a team (the first one when --team is not\n"
      "                      given) from the box files in DIR (default: the Documents folder);\n"
      "                      read-only, works while the board runs";

// A usage fault (exit 2) or a fault of the input (exit 1), with its message.
struct Failure {
    int exitCode;
    std::string message;
};

// An optional stays unset when its option is absent, which differs from an empty value: --team
// with an empty string looks for a team whose hash is empty, while no --team takes the first team.
struct Options {
    std::string action;
    std::optional<QString> team;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    QString dir;
};

// Both checks are needed. The pattern fixes the number of digits, and QDate rejects days the
// calendar lacks: 2023-02-30 fits the pattern but gives an invalid date. A bad date exits with 1,
// so the usage text is not printed.
QDateTime parseDay(const std::string& option, const std::string& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString value = QString::fromStdString(text);
    const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!form.match(value).hasMatch() || !date.isValid())
        throw Failure { 1, option + ": not a date of the form YYYY-MM-DD: " + text };
    return LocalDay::startOf(date);
}

// Options and the action may come in either order, and the last value of a repeated option wins.
Options parse(const std::vector<std::string>& args)
{
    static const std::vector<std::string> actions { "teams", "raw", "md1", "md2", "stats" };
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= args.size())
                throw Failure { 2, arg + " needs a value" };
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps the loop from reading it again: in "--team ab12 md1" the loop goes on at md1.
            const std::string& value = args[++i];
            if (arg == "--team")
                options.team = QString::fromStdString(value);
            else if (arg == "--from")
                options.from = parseDay(arg, value);
            else if (arg == "--to")
                options.to = parseDay(arg, value);
            else if (arg == "--dir")
                options.dir = QString::fromStdString(value);
            else
                throw Failure { 2, "unknown option " + arg };
        } else if (options.action.empty()) {
            if (std::find(actions.begin(), actions.end(), arg) == actions.end())
                throw Failure { 2, "unknown action '" + arg + "'" };
            options.action = arg;
        } else {
            throw Failure { 2, "unexpected argument '" + arg + "'" };
        }
    }
    if (options.action.empty())
        throw Failure { 2, "an action is needed: teams, raw, md1, md2 or stats" };
    // Checked after the loop, so an empty --dir value falls back to the Documents folder too.
    if (options.dir.isEmpty())
        options.dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (options.dir.isEmpty())
        throw Failure { 1, "the Documents folder is unknown; give the folder with --dir" };
    return options;
}

// The live entries of a box file, read without lock or repair. A data file that a compaction
// was replacing when the board stopped is read from the compaction file, as the board's next
// open would restore it; no file at all is an empty box.
std::vector<std::pair<boxstore::Key, boxstore::Value>> readBox(const boxstore::BoxStore& store, const std::string& name)
{
    std::string path = store.dataPath(name);
    if (!QFileInfo::exists(QString::fromStdString(path)))
        path = store.compactionPath(name);
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return {};
    boxstore::ReadOnlyBox box = boxstore::ReadOnlyBox::read(boxstore::Env::defaultEnv(), path);
    // Damage is a warning, not a failure: it goes to standard error, the entries read so far are
    // still returned and the exit code is unaffected.
    if (box.badOffset)
        std::cerr << "benchly-cli log: " << path << " is damaged from byte " << *box.badOffset
                  << "; showing the entries before it\n";
    // A member of a local object is not moved implicitly on return; without std::move all the
    // entries would be copied.
    return std::move(box.entries);
}

// Reads the teams, picks one, rebuilds its log in memory and prints the chosen form. The helpers
// report faults by throwing, and the handlers at the end turn these into a message and an exit
// code.
int run(const std::vector<std::string>& args)
{
    try {
        const Options options = parse(args);
        boxstore::BoxStore store;
        store.init(options.dir.toStdString());

        std::vector<Team> teams;
        for (const auto& [key, record] : readBox(store, "timerLog_teams"))
            teams.push_back(TimeLogger::teamFromRecord(record));

        // Answered before a team is chosen, so an empty time log prints nothing here and still
        // returns 0.
        if (options.action == "teams") {
            for (const Team& team : teams)
                std::cout << team.teamHash.toStdString() << '\t' << team.getDisplayName().toStdString() << '\n';
            return 0;
        }

        // Points into teams, which must not change while it is in use. Without --team the first
        // pass of the loop matches; with it, teams are skipped until the hash is equal.
        const Team* team = nullptr;
        for (const Team& known : teams) {
            if (!options.team || known.teamHash == *options.team) {
                team = &known;
                break;
            }
        }
        if (!team) {
            throw Failure { 1,
                            options.team ? "the time log knows no team " + options.team->toStdString()
                                         : std::string("the time log holds no team") };
        }

        // A copy in memory: a repeated event is cleaned there, never in the file.
        MemoryTimeLogBox log;
        // The hash is part of the box name: team ab12 has its events in timerLog_ab12. They are
        // appended in the order the box gives them.
        for (const auto& [key, entry] : readBox(store, "timerLog_" + team->teamHash.toStdString()))
            log.append(StoredTimeLogBox::fromValue(entry));

        // The whole log is printed; --from and --to are checked by parse but do not narrow it.
        if (options.action == "raw") {
            std::cout << TimeLogger::rawLog(log).toStdString();
            return 0;
        }
        // The end is passed ahead of the start. Both have the same type, so swapping them would
        // still compile.
        const std::optional<TimeStatBatch> batch = TimeLogger::statOfLog(log, options.to, options.from);
        // Without a batch, stats prints null so that its output remains JSON, while md1 and md2
        // print nothing; both cases return 0.
        if (options.action == "stats")
            std::cout << (batch ? batch->toJson().dump() : std::string("null")) << '\n';
        else if (batch)
            std::cout << batch->toMarkDown(options.action == "md1" ? 1 : 2).toStdString();
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "benchly-cli log: " << failure.message << '\n';
        if (failure.exitCode == 2)
            std::cerr << "usage: benchly-cli " << kUsage << '\n';
        return failure.exitCode;
    } catch (const std::exception& error) {
        // Failure does not derive from std::exception, hence two handlers; what the libraries
        // throw ends here with 1.
        std::cerr << "benchly-cli log: " << error.what() << '\n';
        return 1;
    }
}

const CliCommand logCommand("log", kUsage, run);

} // namespace
