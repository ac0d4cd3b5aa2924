// Interposes the C++ runtime's throw entry so that every throw in the application records its
// stack (StackTrace::recordThrow) before it unwinds. Protected visibility makes the library's
// own throws bind here even when the library is loaded with dlopen after the C++ runtime;
// processes that link the library directly route every throw through here.
#include "core/diagnostics/StackTrace.h"

#include <cxxabi.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace {
using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

#ifdef _WIN32
// The library's own definition below takes its throws; the runtime's is the C++ runtime DLL's.
CxaThrow lookUpRealThrow()
{
    HMODULE runtime = GetModuleHandleW(L"libstdc++-6.dll");
    return runtime ? reinterpret_cast<CxaThrow>(GetProcAddress(runtime, "__cxa_throw")) : nullptr;
}
#else
CxaThrow lookUpRealThrow()
{
    if (auto next = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw")))
        return next;
    // When the C++ runtime was loaded before this library (a program that links both, in that
    // order, as sanitizer builds do) it is not "next": ask the runtime itself.
    if (void* runtime = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD))
        return reinterpret_cast<CxaThrow>(dlsym(runtime, "__cxa_throw"));
    return nullptr;
}
#endif

CxaThrow realThrow()
{
    static const CxaThrow real = lookUpRealThrow();
    if (!real) {
        std::fputs("benchly: cannot find __cxa_throw\n", stderr);
        std::abort();
    }
    return real;
}
} // namespace

// The runtime's header declares the function with default visibility, which a later attribute
// cannot change; the assembler directive can.
#ifndef _WIN32
asm(".protected __cxa_throw");
#endif

namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void(_GLIBCXX_CDTOR_CALLABI* destructor)(void*))
{
    StackTrace::recordThrow(object, __builtin_return_address(0));
    realThrow()(object, type, destructor);
    __builtin_unreachable();
}
} // namespace __cxxabiv1
