#include "core/diagnostics/StackTrace.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cxxabi.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace {

constexpr int kMaxFrames = 64;
constexpr int kRecordedThrows = 32;

struct ThrowRecord {
    const void* object = nullptr;
    std::array<void*, kMaxFrames> frames {};
    int count = 0;
};

// A small ring of the most recent throws of this thread. An exception that travels through
// a coroutine is rethrown later without a new throw, so its record has to outlive a few
// other throws; the latest record with a matching object wins.
struct ThrowRing {
    std::array<ThrowRecord, kRecordedThrows> records {};
    int next = 0;
};

thread_local ThrowRing t_ring;
thread_local bool t_recording = false;

#ifdef _WIN32
// The stack of the caller of captureFrames, innermost frame first.
int captureFrames(void** frames, int capacity)
{
    return int(CaptureStackBackTrace(1, DWORD(capacity), frames, nullptr));
}

// Each frame as its module and the offset in it: the module's debug file names the function.
QString formatFrames(void* const* frames, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line = QStringLiteral("#%1 ?? ").arg(i, 2);
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = {};
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module)
            && GetModuleFileNameW(module, name, MAX_PATH)) {
            const auto offset = reinterpret_cast<quintptr>(frames[i]) - reinterpret_cast<quintptr>(module);
            line += QStringLiteral("(%1+0x%2)")
                        .arg(QString::fromWCharArray(name).section(u'\\', -1))
                        .arg(QString::number(offset, 16));
        }
        lines << line;
    }
    return lines.join(u'\n');
}
#else
int captureFrames(void** frames, int capacity) { return backtrace(frames, capacity); }

QString formatFrames(void* const* frames, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        Dl_info info {};
        QString line = QStringLiteral("#%1 ").arg(i, 2);
        const auto address = reinterpret_cast<quintptr>(frames[i]);
        if (dladdr(frames[i], &info) && info.dli_sname) {
            const auto offset = address - reinterpret_cast<quintptr>(info.dli_saddr);
            line += StackTrace::demangle(info.dli_sname) + QStringLiteral("+0x") + QString::number(offset, 16);
        } else {
            line += QStringLiteral("??");
        }
        if (info.dli_fname) {
            const auto base = reinterpret_cast<quintptr>(info.dli_fbase);
            line += QStringLiteral(" (%1+0x%2)")
                        .arg(QString::fromLocal8Bit(info.dli_fname).section(u'/', -1))
                        .arg(QString::number(address - base, 16));
        }
        lines << line;
    }
    return lines.join(u'\n');
}
#endif

} // namespace

QString StackTrace::current(int skip)
{
    std::array<void*, kMaxFrames> frames {};
    const int count = captureFrames(frames.data(), kMaxFrames);
    const int first = std::min(count, 1 + skip);
    return formatFrames(frames.data() + first, count - first);
}

void StackTrace::recordThrow(const void* exceptionObject, const void* throwSite) noexcept
{
    if (t_recording) // backtrace() itself must never recurse into here
        return;
    t_recording = true;
    ThrowRecord& record = t_ring.records[t_ring.next];
    t_ring.next = (t_ring.next + 1) % kRecordedThrows;
    record.object = exceptionObject;
    // Start at the throw site. The frames above it are this function and the throw hook, and
    // may be more: a sanitizer runtime interposes backtrace() itself.
    std::array<void*, kMaxFrames> frames {};
    const int count = captureFrames(frames.data(), kMaxFrames);
    const auto site = std::find(frames.begin(), frames.begin() + count, throwSite);
    const int first = site != frames.begin() + count ? static_cast<int>(site - frames.begin()) : std::min(count, 2);
    record.count = count - first;
    std::copy(frames.begin() + first, frames.begin() + count, record.frames.begin());
    t_recording = false;
}

QString StackTrace::forException(const void* exceptionObject)
{
    if (!exceptionObject)
        return {};
    for (int i = 1; i <= kRecordedThrows; ++i) {
        const ThrowRecord& record = t_ring.records[(t_ring.next - i + kRecordedThrows) % kRecordedThrows];
        if (record.object == exceptionObject && record.count > 0)
            return formatFrames(record.frames.data(), record.count);
    }
    return {};
}

QString StackTrace::demangle(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !demangled)
        return QString::fromLatin1(name);
    QString result = QString::fromLatin1(demangled);
    std::free(demangled);
    return result;
}
