// winlaunch.exe PROGRAM [ARGUMENTS...]: starts PROGRAM with the arguments, each quoted, where
// the text "<lone-surrogate>" inside an argument stands for an unpaired UTF-16 surrogate (which
// no UTF-8 command line can carry); waits for it and ends with its exit code.
#include <windows.h>

#include <shellapi.h>

#include <string>

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2)
        return 125;
    std::wstring commandLine;
    for (int i = 1; i < count; ++i) {
        std::wstring argument = arguments[i];
        const std::wstring marker = L"<lone-surrogate>";
        for (size_t at; (at = argument.find(marker)) != std::wstring::npos;)
            argument.replace(at, marker.size(), std::wstring(1, wchar_t(0xD800)));
        if (i > 1)
            commandLine += L' ';
        commandLine += L'"' + argument + L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 127;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(exitCode);
}
