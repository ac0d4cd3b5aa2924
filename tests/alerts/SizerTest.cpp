// The size rules of avatars and rows, with their cache.
#include "support/TempSettings.h"

#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the two settings first, then the sizes expected from them. height1 is the
// box height with one-line names, height2 with two-line names.
struct Worked {
    double avatar, username;
    double text, border, width, height1, height2, icon, centre;
};

class SizerTest : public ::testing::Test {
protected:
    // The cache is static and outlives a test, so sizes left by one test would answer in the next.
    void SetUp() override { Sizer::clearCache(); }
    void TearDown() override { Sizer::clearCache(); }
    TempSettings settings;
};

TEST_F(SizerTest, WorkedValues)
{
    // The rows fit width = avatar + border + 1 and height = width + text per name line, but at
    // least 50. For avatar 70: 75.1 + 18.7 = 93.8 and 75.1 + 2 * 18.7 = 112.5. For avatar 38: 41.2
    // + 8.0 = 49.2 is raised to 50.
    const Worked table[] = {
        { 38, 2, 8.0, 2.2, 41.2, 50, 57.2, 19.0, 9.5 },
        { 70, 3, 18.7, 4.1, 75.1, 93.8, 112.5, 35.0, 17.5 },
        { 30, 1, 5.2, 1.8, 32.8, 50, 50, 15.0, 7.5 },
        { 50, 2, 10.5, 2.9, 53.9, 64.4, 74.9, 25.0, 12.5 },
    };
    for (const Worked& w : table) {
        SCOPED_TRACE(testing::Message() << "avatar " << w.avatar << " username " << w.username);
        SettingsApp::setAvatarSize(w.avatar);
        SettingsApp::setUsernameSize(w.username);
        SettingsApp::setIsUsernameTwoLines(false);
        Sizer::clearCache();
        EXPECT_DOUBLE_EQ(Sizer::getAvatarSize(), w.avatar);
        EXPECT_DOUBLE_EQ(Sizer::getAvatarTextSize(), w.text);
        EXPECT_DOUBLE_EQ(Sizer::getAvatarBorderSize(), w.border);
        EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxWidth(), w.width);
        EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxHeight(), w.height1);
        EXPECT_DOUBLE_EQ(Sizer::getIconOverAvatarSize(), w.icon);
        EXPECT_DOUBLE_EQ(Sizer::getAvatarCenterPosition(), w.centre);
        SettingsApp::setIsUsernameTwoLines(true);
        EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxHeight(), w.height2);
    }
}

TEST_F(SizerTest, TheDefaultsGiveTheMinimumBox)
{
    EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxWidth(), 41.2);
    EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxHeight(), 50);
}

TEST_F(SizerTest, CachedSizesStayUntilClearCacheButTheTwoLineOptionActsAtOnce)
{
    // This one read also fixes the avatar, text and width values in the cache, as the height is
    // built from them.
    EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxHeight(), 50);
    SettingsApp::setAvatarSize(70);
    SettingsApp::setUsernameSize(3);
    EXPECT_DOUBLE_EQ(Sizer::getAvatarSize(), 38);
    EXPECT_DOUBLE_EQ(Sizer::getAvatarTextSize(), 8.0);
    EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxWidth(), 41.2);
    SettingsApp::setIsUsernameTwoLines(true);
    // The old cached sizes with the new option: 41.2 + 2 * 8.0 = 57.2.
    EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxHeight(), 57.2);

    Sizer::clearCache();
    EXPECT_DOUBLE_EQ(Sizer::getAvatarSize(), 70);
    EXPECT_DOUBLE_EQ(Sizer::getAvatarBoxHeight(), 112.5);
}

} // namespace
