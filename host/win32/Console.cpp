/*
 * Attaches to or allocates a console; for an allocated one it also reopens the C output streams
 * and then has the C++ and engine streams resynchronised.
 */
#include "Console.h"

#include "BenchlyEngine.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace host {

void prepareConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent())
        return;
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    benchly_engine_resync_output_streams();
}

} // namespace host
