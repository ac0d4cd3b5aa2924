// resprobe.exe FILE: prints the version resource, the icon groups and the manifest of FILE, as
// Windows reads them, one "key value" line each (the manifest follows its own line).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The length of -1 makes the conversion include the terminator, so the buffer can go straight to
// fputs. Text that needs more than 1024 bytes with its terminator makes the call return 0, and an
// empty string is printed instead.
void printUtf8(const wchar_t* text)
{
    char buffer[1024];
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    std::fputs(length > 0 ? buffer : "", stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    const wchar_t* file = argv[1];

    DWORD handle = 0;
    // Zero when the file has no version resource: the block below is skipped without an error, and
    // the icons and the manifest are still looked up.
    const DWORD size = GetFileVersionInfoSizeW(file, &handle);
    std::vector<char> info(size);
    if (size && GetFileVersionInfoW(file, 0, size, info.data())) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // VerQueryValueW hands out pointers into info, so fixed, translation and value are not
        // freed and last only as long as that buffer.
        if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
            // Each DWORD packs two 16-bit parts: 0x00010002 and 0x00030004 print as 1.2.3.4.
            std::printf("fixed-file-version %lu.%lu.%lu.%lu\n", HIWORD(fixed->dwFileVersionMS),
                        LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
            std::printf("fixed-product-version %lu.%lu.%lu.%lu\n", HIWORD(fixed->dwProductVersionMS),
                        LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                        LOWORD(fixed->dwProductVersionLS));
        }
        struct Translation {
            WORD language;
            WORD codePage;
        }* translation = nullptr;
        if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length)
            && translation) {
            for (const wchar_t* name : { L"ProductName", L"FileDescription", L"InternalName", L"OriginalFilename",
                                         L"FileVersion", L"ProductVersion" }) {
                wchar_t path[128];
                // The strings are filed under language and code page, four hex digits each: 0x0409
                // and 0x04B0 give \StringFileInfo\040904b0\ProductName. Only the first translation
                // pair is used, and a name that is absent prints no line.
                swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                         name);
                wchar_t* value = nullptr;
                if (VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length) && value) {
                    printUtf8(name);
                    std::fputc(' ', stdout);
                    printUtf8(value);
                    std::fputc('\n', stdout);
                }
            }
        }
    }

    // Mapped as data, FILE gives up its resources without any of its code being run.
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return 3;
    if (HRSRC icons = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */)) {
        // The group's header: reserved, type, image count.
        const auto* group = static_cast<const WORD*>(LockResource(LoadResource(module, icons)));
        std::printf("icon-group 101 images=%u\n", group ? unsigned(group[2]) : 0u);
    }
    if (HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
        // A resource is raw bytes with no terminator of its own, so its size bounds the print.
        const DWORD length = SizeofResource(module, manifest);
        const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        std::printf("manifest\n%.*s\n", int(length), text ? text : "");
    }
    FreeLibrary(module);
    return 0;
}
