// The input checks from arbitrary text: the version comparison, the avatar recognisers and the
// rounding never crash and keep their own rules; the server's and the box store's strict UTF-8
// checks agree with each other on every byte string.

#include "core/Helpers/CheckerHelper.h"
#include "core/Helpers/MathHelper.h"

#include "boxstore/Utf8.h"
#include "http/JsonInput.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bserver::isValidUtf8(bytes) != boxstore::isValidUtf8(bytes))
        std::abort();

    // Two texts split at the first NUL byte.
    const auto cut = bytes.find('\0');
    const QString a = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(std::min(cut, bytes.size())));
    const QString b = cut == std::string_view::npos
        ? QString()
        : QString::fromUtf8(bytes.data() + cut + 1, static_cast<qsizetype>(bytes.size() - cut - 1));

    const bool greater = CheckerHelper::isVersionGreater(a, b);
    if ((a.isEmpty() || b.isEmpty()) && !greater)
        std::abort();
    if (!a.isEmpty() && CheckerHelper::isVersionGreater(a, a))
        std::abort(); // a version is never newer than itself

    const bool md5 = CheckerHelper::isHashMD5(a);
    if (md5 && a.size() != 32)
        std::abort();
    const bool gravatar = CheckerHelper::isGravatarUrl(a);
    if (gravatar && !a.contains(QStringLiteral("/avatar/")))
        std::abort();
    const bool email = CheckerHelper::isEmail(a);
    if (email && a.count(QLatin1Char('@')) != 1)
        std::abort();

    if (size >= sizeof(double)) {
        double x;
        std::memcpy(&x, data, sizeof x);
        const double r = MathHelper::round(x);
        if (std::isfinite(x) && std::fabs(x) < 1e15 && std::fabs(r - x) > 0.05 + 1e-9 * std::fabs(x))
            std::abort(); // rounding to one decimal moves a value by at most 0.05
    }
    return 0;
}
