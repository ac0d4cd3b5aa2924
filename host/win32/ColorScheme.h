#pragma once

#include <windows.h>

namespace host {

// Makes the window's title bar follow the system's light or dark application mode
// ("AppsUseLightTheme" of the current user). Leaves the window alone when the value cannot
// be read.
void applyColorScheme(HWND window);

} // namespace host
