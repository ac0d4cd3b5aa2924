#pragma once

class TimeLogger;

// Keeps the names of the time log's teams current: a team of the team collection whose record in
// the log carries another name is rewritten with the collection's team (_checkBoxTeamName of the
// log and statistics pages).
class LogTeamNames {
public:
    LogTeamNames() = delete;
    static void update(TimeLogger& logger);
};
