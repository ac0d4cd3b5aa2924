// benchly.exe: prepares the process, opens the native window with the engine's view inside,
// and runs the message loop until the window is gone.
#include "CommandLine.h"
#include "Console.h"
#include "EngineProject.h"
#include "HostConstants.h"
#include "HostWindow.h"

#include "BenchlyEngine.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    host::prepareConsole();
    // The result does not matter: the host runs either way.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    host::EngineProject project = host::EngineProject::forDataFolder(host::kDataFolder);
    project.setEntryArguments(host::entryArguments());

    host::HostWindow window(project);
    if (!window.createNative(host::kWindowTitle, { host::kWindowOriginX, host::kWindowOriginY },
                             { host::kWindowWidth, host::kWindowHeight }))
        return EXIT_FAILURE;
    window.setQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    // 0 unless the application asked for another code when it ended.
    return benchly_engine_requested_exit_code();
}
