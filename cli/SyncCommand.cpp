// benchly-cli sync: one forced synchronisation of the team collection, as the board does it.
#include "CliCommand.h"

#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"

#include "core/async/BlockingWait.h"

#include <iostream>

namespace {

// Returns 2 for stray arguments and 1 for a failed start or synchronisation.
int runSync(const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::cerr << "Usage: benchly-cli sync\n";
        return 2;
    }
    if (!SettingsApp::init()) {
        std::cerr << "Error: cannot open the settings file " << SettingsApp::defaultFilePath().toStdString() << "\n";
        return 1;
    }
    TeamDataCore& core = TeamDataCore::instance();
    int exitCode = 0;
    try {
        // A failure can arrive as a returned text or as an exception; both are printed and give
        // exit code 1.
        if (const auto failure = blockingWait(core.syncReportingFailure(true))) {
            std::cerr << failure->toStdString() << "\n";
            exitCode = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        exitCode = 1;
    }
    // Printed after a failed synchronisation as well, so a script must look at the exit code, not
    // at whether JSON came out.
    std::cout << core.toJson().toStdString() << std::endl;
    return exitCode;
}

const CliCommand syncCommand("sync", "sync        synchronise the team collection with the server and print it as JSON",
                             runSync);

} // namespace
