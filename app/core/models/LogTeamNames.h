#pragma once

class TimeLogger;

// Keeps the names of the time log's teams current: a team of the team collection whose record in
// the log carries another name is rewritten with the collection's team. The log and statistics
// pages call it when they open.
class LogTeamNames {
public:
    LogTeamNames() = delete;
    static void update(TimeLogger& logger);
};
