// benchly-cli: the command-line companion of the board (no window).
#include "BenchlyVersion.h"
#include "CliCommand.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>

namespace {

// The vector is made on first use because the static commands of other source files register
// before main, in an order the language does not fix between files.
std::vector<const CliCommand*>& registry()
{
    static std::vector<const CliCommand*> commands;
    return commands;
}

void printHelp(std::ostream& out)
{
    out << "Usage: benchly-cli COMMAND [ARGS...]\n"
           "The Benchly board's team collection, time log and box files from the command line.\n\n"
           "Options:\n"
           "  --version   print the version and exit\n"
           "  --help      print this help and exit\n";
    // A copy is sorted, which leaves the registry itself in registration order.
    auto commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const CliCommand* a, const CliCommand* b) { return a->name < b->name; });
    if (!commands.empty())
        out << "\nCommands:\n";
    for (const CliCommand* command : commands)
        out << "  " << command->usage << "\n";
}

} // namespace

CliCommand::CliCommand(std::string name_, std::string usage_, Run run_)
    : name(std::move(name_))
    , usage(std::move(usage_))
    , run(std::move(run_))
{
    // Keeps the address, not a copy, so a command must have static storage and stay where it was
    // built. Duplicate names are not checked; main runs the one registered first.
    registry().push_back(this);
}

const std::vector<const CliCommand*>& CliCommand::all() { return registry(); }

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    // Answered before the application object exists: nothing is read or started.
    if (args.empty()) {
        // A missing command is an error, so the help goes to standard error with exit code 2; when
        // asked for, it goes to standard output with 0.
        printHelp(std::cerr);
        return 2;
    }
    if (args[0] == "--version") {
        std::cout << "benchly-cli " BENCHLY_VERSION "\n" BENCHLY_COPYRIGHT_NOTICE;
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        printHelp(std::cout);
        return 0;
    }

    // Lives until main returns, so a command can use Qt services that need an application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("benchly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BENCHLY_VERSION));
    for (const CliCommand* command : registry()) {
        // The command's own name is dropped: "log md1 --team ab12" hands on "md1 --team ab12".
        if (command->name == args[0])
            return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::cerr << "benchly-cli: unknown command '" << args[0] << "'\n";
    printHelp(std::cerr);
    return 2;
}
