#include "platform/win/WinUrlOpener.h"

#include "platform/qt/QtUrlOpener.h"

#include <windows.h>

#include <shellapi.h>

bool WinUrlOpener::open(const QUrl& url)
{
    if (!QtUrlOpener::isWebAddress(url))
        return false;
    // The encoded form: spaces and other characters the shell would split on are escaped.
    const QString address = QString::fromLatin1(url.toEncoded());
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(address.utf16()), nullptr, nullptr, SW_SHOWNORMAL));
    // Values above 32 mean the shell started the handler.
    return result > 32;
}
