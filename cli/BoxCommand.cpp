// benchly-cli box dump FILE | box verify FILE: inspect a box file without changing it.
#include "CliCommand.h"

#include "boxstore/BoxTools.h"
#include "boxstore/Env.h"

#include <iostream>

namespace {

int runBox(const std::vector<std::string>& args)
{
    if (args.size() != 2 || (args[0] != "dump" && args[0] != "verify")) {
        std::cerr << "Usage: benchly-cli box dump FILE | box verify FILE\n";
        return 2;
    }
    boxstore::Env& env = boxstore::Env::defaultEnv();
    if (args[0] == "dump")
        return boxstore::dumpBoxFile(env, args[1], std::cout, std::cerr);
    return boxstore::verifyBoxFile(env, args[1], std::cout, std::cerr);
}

const CliCommand boxCommand("box", "box dump FILE | box verify FILE   list or check a box file (read only)", runBox);

} // namespace
