// The window follows the teams and the longest team, with the sizes of the default avatar.
#include "support/HomeFixture.h"

#include "gui/screens/HomeWindowSize.h"

namespace {

struct SizeCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    int rows;
    int columns;
    bool windows;
    QSizeF expected;
};

// googletest finds this overload by argument lookup, so it must stay in the namespace of SizeCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// Default avatar: box 41.2 x 50.
const SizeCase kSizeCases[] = {
    { "OneTeamOfThree", 1, 3, false, { 221.6, 98 } },
    { "OneTeamOfThreeOnWindows", 1, 3, true, { 236.6, 103 } },
    { "TwoTeamsLongestTwenty", 2, 20, false, { 786, 163 } },
    { "TwoTeamsLongestTwentyOnWindows", 2, 20, true, { 801, 168 } },
    { "NoTeamsIsOneRowAtTheMinimumWidth", 0, 0, false, { 180, 98 } },
    { "NoTeamsOnWindows", 0, 0, true, { 195, 103 } },
    { "OneTileIsWidenedToTheMinimum", 1, 1, false, { 180, 98 } },
    { "ThirtyTilesAreCappedAt700", 1, 30, false, { 786, 98 } },
    { "ThirtyTilesOnWindows", 1, 30, true, { 801, 103 } },
    { "FiveTeams", 5, 10, false, { 538, 358 } },
};

class WindowSizeTest : public ::testing::TestWithParam<SizeCase> { };

TEST_P(WindowSizeTest, SizeForRowsAndColumns)
{
    const SizeCase& c = GetParam();
    // The expected widths fit 45.2 per column plus 86: three columns give 135.6 + 86 = 221.6.
    // Twenty columns would need 904, are capped at 700 and give 786; one column gives 131.2 and is
    // raised to 180. Heights fit 65 per row plus 33, and Windows adds 15 and 5.
    const QSizeF size = HomeWindowSize::calc(c.rows, c.columns, 41.2, 50, c.windows);
    EXPECT_NEAR(size.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(size.height(), c.expected.height(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Home, WindowSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

using WindowSizingTest = HomeFixture;

TEST_F(WindowSizingTest, BoardSizesTheWindowOnlyWhileItIsTheScreen)
{
    blockingWait(controller->_calcAndSetWindowSize(1, 3));
    EXPECT_NEAR(platform.windowManager.sizeValue.width(), HomeWindowSize::onWindows ? 236.6 : 221.6, 1e-9);
    EXPECT_NEAR(platform.windowManager.sizeValue.height(), HomeWindowSize::onWindows ? 103 : 98, 1e-9);

    // The earlier call has already recorded a "setSize", so the list is cleared before the call
    // that must add none.
    GlobalVar::instance().isHomeScreen = false;
    platform.windowManager.calls.clear();
    blockingWait(controller->_calcAndSetWindowSize(2, 20));
    EXPECT_FALSE(platform.windowManager.calls.contains("setSize"));
    // GlobalVar is a shared instance, so the flag is put back for whatever runs next in this
    // process.
    GlobalVar::instance().isHomeScreen = true;
}

} // namespace
