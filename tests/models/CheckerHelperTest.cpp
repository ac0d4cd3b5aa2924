/*
 * Runs the text checks of CheckerHelper against tables of accepted and refused inputs: version
 * comparison, avatar addresses, MD5 digests and e-mail addresses. Each table places near misses
 * beside valid values, so loosening or tightening a rule changes at least one row. The rows are
 * checked with EXPECT and print their input, so one run shows all failing rows.
 */
#include "core/Helpers/CheckerHelper.h"

#include <gtest/gtest.h>

namespace {

// 32 lowercase hex digits. The cases below cut it to 31, extend it to 33 or change its case to
// probe the limits.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef");

struct TextCase {
    QString text;
    bool expected;
};

} // namespace

TEST(CheckerHelperTest, IsVersionGreater)
{
    // An empty version on either side counts as "newer available", but a malformed one does not:
    // too few parts, or a sign, space or letter in one of the first three, gives false. Parts
    // compare as numbers from left to right, so 0.10.0 is above 0.9.9 although "1" sorts before
    // "9". The 30-digit parts do not fit 64 bits and must still compare correctly.
    const struct {
        const char* current;
        const char* last;
        bool expected;
    } cases[] = {
        { "", "0.9.3", true },
        { "0.9.3", "", true },
        { "", "", true },
        { "0.9.3", "0.9.4", true },
        { "0.9.3", "0.9.3", false },
        { "0.9.4", "0.9.3", false },
        { "0.10.0", "0.9.9", false },
        { "0.9.9", "0.10.0", true },
        { "0.9.3", "1.0.0", true },
        { "1.0.0", "0.99.99", false },
        { "1.2.3", "1.2.3.9", false },
        { "1.2.3.x", "1.2.4", true }, // pieces after the third are never looked at
        { "0.9.3", "0.9.03", false }, // parts compare as numbers
        { "0.9.03", "0.9.4", true },
        { "0.9.3", "0.9.123456789012345678901234567890", true },
        { "0.9.123456789012345678901234567891", "0.9.123456789012345678901234567890", false },
        { "0.9", "0.9.4", false },
        { "0.9.3", "1.0", false },
        { "0.9.x", "0.9.4", false },
        { "0.9.3", "0.9.4-beta", false },
        { "0.9.3", "0.9.", false },
        { "0.9.3", "0.9.-4", false },
        { "0.9.3", "0.9. 4", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckerHelper::isVersionGreater(QString::fromLatin1(c.current), QString::fromLatin1(c.last)),
                  c.expected)
            << "current " << c.current << ", last " << c.last;
    }
}

TEST(CheckerHelperTest, IsGravatarUrl)
{
    // The whole text has to match, with lowercase digits only. The row ending in a newline matters
    // because "$" in a regular expression can match just before one, and "gravatarxcom" catches a
    // dot that stands for any character.
    const TextCase cases[] = {
        { "https://www.gravatar.com/avatar/" + kDigest, true },
        { "http://www.gravatar.com/avatar/" + kDigest, true },
        { "https://gravatar.com/avatar/" + kDigest, true },
        { "www.gravatar.com/avatar/" + kDigest, true },
        { "gravatar.com/avatar/" + kDigest, true },
        { "https://www.gravatar.com/avatar/" + kDigest.toUpper(), false },
        { "https://www.gravatar.com/avatar/" + kDigest + "?s=200", false },
        { "https://www.gravatar.com/avatar/" + kDigest + "/", false },
        { "https://www.gravatar.com/avatar/" + kDigest + "\n", false },
        { "https://www.gravatar.com/avatar/" + kDigest.left(31), false },
        { "https://www.gravatar.com/avatar/" + kDigest + "0", false },
        { "https://www.gravatar.com/avatar/" + kDigest.left(31) + "g", false },
        { "https://www.gravatarxcom/avatar/" + kDigest, false },
        { "HTTPS://www.gravatar.com/avatar/" + kDigest, false },
        { "ftp://www.gravatar.com/avatar/" + kDigest, false },
        { "https://secure.gravatar.com/avatar/" + kDigest, false },
        { "https://evil.example/gravatar.com/avatar/" + kDigest, false },
        { " https://www.gravatar.com/avatar/" + kDigest, false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckerHelper::isGravatarUrl(c.text), c.expected) << c.text.toStdString();
}

TEST(CheckerHelperTest, IsHashMD5)
{
    // Unlike the avatar address, a bare digest may use upper case or mix both.
    const TextCase cases[] = {
        { kDigest, true },
        { kDigest.toUpper(), true },
        { "0123456789ABCDEF0123456789abcdef", true },
        { kDigest.left(31), false },
        { kDigest + "0", false },
        { kDigest.left(31) + "g", false },
        { kDigest + "\n", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckerHelper::isHashMD5(c.text), c.expected) << c.text.toStdString();
}

TEST(CheckerHelperTest, IsEmail)
{
    // 1 + 253 + 1 = 255 characters, the longest domain label accepted; the row that appends "c"
    // makes it 256 and is refused.
    const QString label255 = "a" + QString(253, QLatin1Char('-')) + "b";
    // The domain needs no dot, so "a@b" passes. Labels may contain hyphens but not begin or end
    // with one, and may not be empty, which rules out "b..c" and a trailing dot.
    const TextCase cases[] = {
        { "a@b", true },
        { "john.doe@example.com", true },
        { "x+tag@mail.example.co", true },
        { "!#$%&'*+/=?^_`{|}~-.@x", true },
        { "a@b-c.d", true },
        { "a@1.2.3", true },
        { "a@" + label255, true },
        { "a@" + label255 + "c", false },
        { "a@@b", false },
        { "a@b@c", false },
        { "a@b-", false },
        { "a@-b", false },
        { "a@b.-c", false },
        { "a@b..c", false },
        { "a@b.", false },
        { "@b", false },
        { "a@", false },
        { "a b@c", false },
        { "a@b c", false },
        { "a@b_c", false },
        { "a@b\n", false },
        { "\"a\"@b", false },
        { "ä@b", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckerHelper::isEmail(c.text), c.expected) << c.text.toStdString();
}
