#include "core/Helpers/MathHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

// Independent reference: glibc prints the exact decimal value of a double, so the digit after
// the first decimal decides (5 or more rounds the magnitude up: above half, or an exact tie
// going away from zero). Valid for magnitudes below 1e15.
double referenceRound(double x)
{
    char text[1200];
    std::snprintf(text, sizeof text, "%.1100f", std::fabs(x));
    const std::string s(text);
    const auto point = s.find('.');
    unsigned long long tenths = std::stoull(s.substr(0, point)) * 10 + static_cast<unsigned>(s[point + 1] - '0');
    if (s[point + 2] >= '5')
        ++tenths;
    const std::string decimal = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return std::copysign(std::strtod(decimal.c_str(), nullptr), x);
}

} // namespace

TEST(MathHelperTest, RoundsTheExactValueHalfAwayFromZero)
{
    const std::pair<double, double> cases[] = {
        { 2.25, 2.3 }, // exactly 2.25: a tie, away from zero
        { -2.25, -2.3 },
        { 0.25, 0.3 },
        { 0.15, 0.1 }, // the double lies just below 0.15
        { -0.15, -0.1 },
        { 0.35, 0.3 }, // just below
        { 0.45, 0.5 }, // just above
        { 1.45, 1.4 }, // just below
        { 0.05, 0.1 }, // just above
        { 0.95, 0.9 }, // just below
        { 99.95, 100.0 }, // just above
        { 2.26, 2.3 },
        { 2.24, 2.2 },
        { 8.0, 8.0 },
        { 38.0 / 17.0, 2.2 },
        { 0.0, 0.0 },
        { 1e-300, 0.0 },
        { 0.04999999999999999, 0.0 },
        { 562949953421311.75, 562949953421311.8125 }, // the nearest double to ...311.8
        { 1e300, 1e300 },
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(MathHelper::round(x), expected) << std::hexfloat << x;

    EXPECT_TRUE(std::signbit(MathHelper::round(-0.01)));
    EXPECT_TRUE(std::isnan(MathHelper::round(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(MathHelper::round(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

TEST(MathHelperTest, AgreesWithTheExactDecimalExpansion)
{
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<long long> hundredths(-1'000'000, 1'000'000);
    for (int i = 0; i < 50000; ++i) {
        // Values near the ties (n/100 and n/20 computed as doubles) and values anywhere.
        const double nearTie = static_cast<double>(hundredths(random)) / 100.0;
        const double twentieth = static_cast<double>(hundredths(random)) / 20.0;
        for (double x : { nearTie, twentieth, std::nextafter(twentieth, 0.0), wide(random) })
            ASSERT_EQ(MathHelper::round(x), referenceRound(x)) << std::hexfloat << x;
    }
}
