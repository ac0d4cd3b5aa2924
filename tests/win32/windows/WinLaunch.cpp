// winlaunch.exe [--dpi N] [--light-theme 0|1|missing] PROGRAM [ARGUMENTS...]: sets the
// current user's DPI and "AppsUseLightTheme" in the registry (so that the tests need no wine
// process of their own for that), then starts PROGRAM with the arguments, each quoted, where
// the text "<lone-surrogate>" inside an argument stands for an unpaired UTF-16 surrogate (which
// no UTF-8 command line can carry); waits for it and ends with its exit code.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

bool setDword(const wchar_t* key, const wchar_t* name, DWORD value)
{
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)) == ERROR_SUCCESS;
}

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

} // namespace

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    int first = 1;
    for (; arguments && first + 1 < count; first += 2) {
        const std::wstring option = arguments[first];
        const wchar_t* value = arguments[first + 1];
        if (option == L"--dpi") {
            if (!setDword(kDesktopKey, L"LogPixels", DWORD(std::wcstoul(value, nullptr, 10))))
                return 124;
        } else if (option == L"--light-theme") {
            if (std::wstring(value) == L"missing") {
                RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
            } else if (!setDword(kPersonalizeKey, L"AppsUseLightTheme", DWORD(std::wcstoul(value, nullptr, 10)))) {
                return 124;
            }
        } else {
            break;
        }
    }
    if (!arguments || first >= count)
        return 125;
    std::wstring commandLine;
    for (int i = first; i < count; ++i) {
        std::wstring argument = arguments[i];
        const std::wstring marker = L"<lone-surrogate>";
        for (size_t at; (at = argument.find(marker)) != std::wstring::npos;)
            argument.replace(at, marker.size(), std::wstring(1, wchar_t(0xD800)));
        if (i > first)
            commandLine += L' ';
        commandLine += L'"' + argument + L'"';
    }
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 127;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(exitCode);
}
