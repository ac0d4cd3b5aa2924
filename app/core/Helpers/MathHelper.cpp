#include "core/Helpers/MathHelper.h"

#include <cmath>
#include <cstdint>

double MathHelper::round(double x)
{
    const double magnitude = std::fabs(x);
    // From 2^49 on neighbouring doubles are more than 0.1 apart, so the nearest one-decimal
    // number reads back as x itself (this also covers infinities; NaN falls through unchanged).
    if (!(magnitude < 0x1p49) || magnitude == 0.0)
        return x;

    // magnitude = m / 2^s exactly, with m a 53-bit integer.
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int s = 53 - exponent; // >= 4 because magnitude < 2^49

    // Ten times the magnitude is 10m / 2^s: split it into its integer part n and remainder r
    // and round half up on the exact remainder. 10m < 2^57, so nothing overflows.
    std::uint64_t n = 0;
    const std::uint64_t tenM = 10 * m;
    if (s < 60) {
        n = tenM >> s;
        const std::uint64_t remainder = tenM & ((std::uint64_t { 1 } << s) - 1);
        if (2 * remainder >= (std::uint64_t { 1 } << s))
            ++n;
    }
    // n < 2^53 is exact, and IEEE division rounds correctly: this is the double nearest to n/10.
    return std::copysign(static_cast<double>(n) / 10.0, x);
}
