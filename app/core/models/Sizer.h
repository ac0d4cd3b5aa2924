#pragma once

// The size rules of the board's avatars, team rows and window, in logical pixels, derived from
// the settings "avatarSize", "usernameSize" and "isUsernameTwoLines". Every value but the box
// height is computed once and kept until clearCache(); the box height follows the two-line
// option at every call. Only the UI thread uses it.
class Sizer {
public:
    Sizer() = delete;

    // The setting "avatarSize": the picture's side.
    static double getAvatarSize();
    // Avatar size / (4 - usernameSize + 2.75), to one decimal: the name's font size.
    static double getAvatarTextSize();
    // Avatar size / 17, to one decimal: the width of the status frame.
    static double getAvatarBorderSize();
    // Avatar size + border size + 1.
    static double getAvatarBoxWidth();
    // max(50, avatar size + border size + text size × lines + 1), lines 2 when
    // "isUsernameTwoLines" is on, else 1. Never cached.
    static double getAvatarBoxHeight();
    // Size of the badge icons over the picture: half the avatar size.
    static double getIconOverAvatarSize();
    // Offset of a centred badge from the picture's top-left corner.
    static double getAvatarCenterPosition();

    // Forgets every computed value; the next calls read the settings again.
    static void clearCache();

private:
    // Rounds to one decimal, halves away from zero, as the size rules want it.
    static double toOneDecimal(double value);
};
