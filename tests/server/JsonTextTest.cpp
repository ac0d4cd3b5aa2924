#include "http/JsonText.h"
#include "http/TeamEndpoints.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace bserver;

namespace {

using Json = nlohmann::ordered_json;

// Strings come out byte for byte as the JSON library writes them: every escape, the
// characters left as they are, and UTF-8 kept.
TEST(JsonTextTest, StringsAreWrittenAsTheLibraryWritesThem)
{
    std::string allControls;
    for (int c = 1; c < 0x20; ++c)
        allControls.push_back(static_cast<char>(c));
    const std::vector<std::string> cases = {
        "",
        "plain name",
        "quote \" and backslash \\ and slash /",
        allControls,
        std::string("nul \0 inside", 12),
        "del \x7f stays",
        "Mémber ☕ 😀",
        "https://example.org/a.png?x=1&y=<2>",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        JsonText out;
        out.string(text);
        EXPECT_EQ(out.take(), Json(text).dump());
    }
    for (long long n : { 0LL, -1LL, 11LL, 9223372036854775807LL, -9223372036854775807LL - 1 }) {
        JsonText out;
        out.number(n);
        EXPECT_EQ(out.take(), Json(n).dump());
    }
}

// A text that is not UTF-8 is refused as the library refuses it, not written half-escaped.
TEST(JsonTextTest, TextThatIsNotUtf8IsRefusedLikeTheLibrary)
{
    for (const std::string bad : { std::string("\xff"), std::string("ab\xc3"), std::string("\xed\xa0\x80") }) {
        EXPECT_THROW(Json(bad).dump(), nlohmann::json::type_error);
        JsonText out;
        EXPECT_THROW(out.string(bad), nlohmann::json::type_error);
    }
}

// The sync answer written straight is the same text as the JSON tree of its values.
TEST(JsonTextTest, SyncAnswerIsTheTextOfItsJsonTree)
{
    auto treeOf = [](const std::vector<TeamBoard>& boards) {
        Json answer = Json::array();
        for (const auto& board : boards) {
            Json list = Json::array();
            for (const auto& m : board.members)
                list.push_back(Json {
                    { "name", m.name }, { "imageUrl", m.imageUrl }, { "hash", m.hash }, { "status", m.status } });
            answer.push_back(Json { { "team",
                                      Json { { "name", board.team.name },
                                             { "teamHash", board.team.teamHash },
                                             { "ownerHash", board.team.ownerHash } } },
                                    { "list", std::move(list) } });
        }
        return answer.dump();
    };
    const std::vector<std::vector<TeamBoard>> cases = {
        {},
        { TeamBoard { TeamView { "Solo", "team-1", "owner-1" }, {} } },
        { TeamBoard { TeamView { "A \"team\"", "team-a", "owner-a" },
                      { UserView { "Ann", "", "hash-ann", 1 }, UserView { "Bö\tb", "img:b\n", "hash-bob", 11 } } },
          TeamBoard { TeamView { "☕ B", "team-b", "hash-bob" }, { UserView { "Bob", "x", "hash-bob", 0 } } } },
    };
    for (const auto& boards : cases)
        EXPECT_EQ(syncAnswerText(boards), treeOf(boards));
}

} // namespace
