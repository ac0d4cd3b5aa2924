// A stand-in for the system's dwmapi.dll, placed beside the executable: records every window
// attribute the host sets.
#include "TestRecord.h"

#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    const int flag = (value && size == sizeof(BOOL)) ? *static_cast<const BOOL*>(value) : -1;
    testRecord("dwm attribute=%lu value=%d", static_cast<unsigned long>(attribute), flag);
    return S_OK;
}
