// What the avatar field accepts and the address each input stands for.
#include "core/avatar/AvatarAddress.h"
#include "core/avatar/AvatarOrigin.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// A well-formed digest of 32 lower-case hex digits; the tests derive the upper-case and shortened
// forms from it.
const QString kDigest = QStringLiteral("0bc83cb571cd1c50ba6f3e8a78ef1346");

// Computes the expected digest independently of AvatarAddress. toHex() gives lower-case digits.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Points the avatar pictures (and so the check) at another origin for one test.
struct OriginScope {
    // The member initialisers run before the constructor's body, so the old origin is saved before
    // set() replaces it. The destructor restores it even when an assertion leaves the test early.
    QString savedHost = AvatarOrigin::host();
    int savedPort = AvatarOrigin::port();
    OriginScope(const QString& host, int port) { AvatarOrigin::set(host, port); }
    ~OriginScope() { AvatarOrigin::set(savedHost, savedPort); }
};

} // namespace

TEST(AvatarAddressTest, CandidateForEachInputForm)
{
    OriginScope origin(QStringLiteral("avatars.test"), 8443);
    // Written out rather than taken from the code under test, so the scheme, the port and the path
    // are checked too.
    const QString base = QStringLiteral("https://avatars.test:8443/avatar/");
    struct Case {
        QString input;
        QString expected;
    };
    // An empty expected value means that the input is refused. Upper case is accepted in a bare
    // digest but refused inside an avatar URL, and so is a query after the digest.
    const Case cases[] = {
        // The e-mail's digest is taken over the text exactly as typed: case kept, UTF-8.
        { QStringLiteral("ann@example.com"), base + md5("ann@example.com") },
        { QStringLiteral("Ann@Example.com"), base + md5("Ann@Example.com") },
        { QStringLiteral("zoë@example.com"), QString() }, // not an e-mail form (ë)
        { QStringLiteral(" ann@example.com"), QString() },
        { QStringLiteral("ann@example.com "), QString() },
        // A digest is taken as typed, upper case included.
        { kDigest, base + kDigest },
        { kDigest.toUpper(), base + kDigest.toUpper() },
        // An avatar URL asks the configured host over https, whatever scheme or "www." it had.
        { QStringLiteral("https://www.gravatar.com/avatar/") + kDigest, base + kDigest },
        { QStringLiteral("http://gravatar.com/avatar/") + kDigest, base + kDigest },
        { QStringLiteral("gravatar.com/avatar/") + kDigest, base + kDigest },
        { QStringLiteral("https://gravatar.com/avatar/") + kDigest.toUpper(), QString() },
        { QStringLiteral("https://gravatar.com/avatar/") + kDigest + QStringLiteral("?s=80"), QString() },
        { QStringLiteral("https://evil.example/avatar/") + kDigest, QString() },
        { QString(), QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvatarAddress::candidate(c.input), c.expected) << c.input.toStdString();

    // Compares the two results directly: the case of an e-mail address must lead to different
    // pictures.
    EXPECT_NE(AvatarAddress::candidate(QStringLiteral("Ann@Example.com")),
              AvatarAddress::candidate(QStringLiteral("ann@example.com")));
    // emailDigest() hashes whatever text it gets as UTF-8, including text that candidate() would
    // refuse as an address.
    EXPECT_EQ(AvatarAddress::emailDigest(QStringLiteral("zoë")), md5(QStringLiteral("zoë").toUtf8()));
}

TEST(AvatarAddressTest, CheckableInputs)
{
    // Empty input is checkable although it has no candidate address, since checking an empty field
    // is how the avatar is removed.
    EXPECT_TRUE(AvatarAddress::isCheckable(QString()));
    EXPECT_TRUE(AvatarAddress::isCheckable(QStringLiteral("ANN@EXAMPLE.COM")));
    EXPECT_TRUE(AvatarAddress::isCheckable(kDigest.toUpper()));
    EXPECT_TRUE(AvatarAddress::isCheckable(QStringLiteral("https://gravatar.com/avatar/") + kDigest));
    EXPECT_FALSE(AvatarAddress::isCheckable(QStringLiteral(" ann@example.com")));
    // A lone space is not the same as empty input: nothing is trimmed.
    EXPECT_FALSE(AvatarAddress::isCheckable(QStringLiteral(" ")));
    // One digit short of the 32 that a digest needs.
    EXPECT_FALSE(AvatarAddress::isCheckable(kDigest.left(31)));
}

TEST(AvatarAddressTest, OnlyHttpsOnTheServiceHostIsAsked)
{
    // Port 443 is the https default, so URLs that name no port match this origin, while ":444"
    // does not.
    OriginScope origin(QStringLiteral("gravatar.com"), 443);
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        { "https://gravatar.com/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", true },
        { "https://GRAVATAR.com/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", true },
        { "https://www.gravatar.com/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", true },
        { "http://gravatar.com/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", false },
        { "https://gravatar.com:444/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", false },
        { "https://gravatar.com.evil.example/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", false },
        { "https://user@gravatar.com/avatar/0bc83cb571cd1c50ba6f3e8a78ef1346", false },
        { "https://gravatar.com/other/0bc83cb571cd1c50ba6f3e8a78ef1346", false },
        { "file:///etc/passwd", false },
    };
    // The URL is added to the message because the loop reports the same source line for all cases.
    for (const Case& c : cases)
        EXPECT_EQ(AvatarAddress::isServiceUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}
