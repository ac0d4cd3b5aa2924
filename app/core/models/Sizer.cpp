/*
 * Derives the avatar measures from the avatar size and from each other. A cached getter calls the
 * getters it depends on, so they can be called in any order. After a settings change clearCache()
 * must run, or old and new measures would mix.
 */
#include "core/models/Sizer.h"

#include "core/Helpers/MathHelper.h"
#include "core/records/SettingsApp.h"

#include <algorithm>
#include <cmath>

namespace {

// The stored values; zero means "not computed yet".
struct SizerCache {
    double avatarSize = 0;
    double avatarTextSize = 0;
    double avatarBorderSize = 0;
    double avatarBoxWidth = 0;
    double iconOverAvatarSize = 0;
    double avatarCenterPosition = 0;
};

SizerCache g_cache;

// Answers the stored value, computing and storing it first when it is still zero.
template <typename Compute> double cached(double& slot, Compute compute)
{
    // Zero marks an empty slot, so a measure that really is zero is computed again at each call.
    if (slot == 0)
        slot = compute();
    return slot;
}

} // namespace

// For 50 / 17 = 2.941 the steps give 29.41, 29 and 2.9, which then goes through MathHelper::round.
double Sizer::toOneDecimal(double value) { return MathHelper::round(std::trunc(std::round(value * 10)) / 10); }

double Sizer::getAvatarSize()
{
    return cached(g_cache.avatarSize, [] { return SettingsApp::getAvatarSize(); });
}

double Sizer::getAvatarTextSize()
{
    // A larger username size shrinks the divisor and so enlarges the text: size 2 divides by 4.75,
    // size 3 by 3.75. The setting must stay below 6.75.
    return cached(g_cache.avatarTextSize,
                  [] { return toOneDecimal(getAvatarSize() / (4 - SettingsApp::getUsernameSize() + 2.75)); });
}

double Sizer::getAvatarBorderSize()
{
    return cached(g_cache.avatarBorderSize, [] { return toOneDecimal(getAvatarSize() / 17); });
}

double Sizer::getAvatarBoxWidth()
{
    return cached(g_cache.avatarBoxWidth, [] { return getAvatarSize() + getAvatarBorderSize() + 1; });
}

double Sizer::getAvatarBoxHeight()
{
    const int lines = SettingsApp::getIsUsernameTwoLines() ? 2 : 1;
    return std::max(50.0, getAvatarSize() + getAvatarBorderSize() + getAvatarTextSize() * lines + 1);
}

double Sizer::getIconOverAvatarSize()
{
    return cached(g_cache.iconOverAvatarSize, [] { return MathHelper::round(getAvatarSize() - getAvatarSize() / 2); });
}

double Sizer::getAvatarCenterPosition()
{
    return cached(g_cache.avatarCenterPosition,
                  [] { return MathHelper::round(getAvatarSize() / 2 - getIconOverAvatarSize() / 2); });
}

void Sizer::clearCache() { g_cache = SizerCache {}; }
