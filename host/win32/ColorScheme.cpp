/*
 * Reads one per-user registry value and passes its inverse to the desktop window manager: 0 gives
 * a dark title bar, 1 or another number a light one.
 */
#include "ColorScheme.h"

#include "HostConstants.h"

#include <dwmapi.h>

namespace host {

void applyColorScheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                     &lightTheme, &size)
        != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace host
