#pragma once

#include <functional>
#include <string>
#include <vector>

// A subcommand of benchly-cli. Each command file defines one static CliCommand,
// which registers itself; main() dispatches on the first argument.
struct CliCommand {
    using Run = std::function<int(const std::vector<std::string>& args)>;

    CliCommand(std::string name, std::string usage, Run run);

    std::string name;
    std::string usage; // one or more lines for --help, without the program name
    Run run;

    static const std::vector<const CliCommand*>& all();
};
