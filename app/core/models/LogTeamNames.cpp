/*
 * Walks a copy of the collection, so the rewriting cannot disturb the loop; teams without a log
 * record are skipped.
 */
#include "core/models/LogTeamNames.h"

#include "core/models/TeamDataCore.h"
#include "core/models/TimeLogger.h"

void LogTeamNames::update(TimeLogger& logger)
{
    for (const auto& [hash, team] : TeamDataCore::instance().teamCollection()) {
        const Team* logged = logger.logTeam(team.teamHash);
        if (logged && logged->name != team.name)
            logger.updateBoxTeam(team);
    }
}
