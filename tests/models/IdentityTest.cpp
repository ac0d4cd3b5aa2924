/*
 * Checks how a user's identity is generated, stored, replaced and read back. Tests that touch
 * storage work on a temporary settings file and compare what SettingsApp returns with what is on
 * disk; calling initAt again on the same path stands for the next run of the program. The rule
 * behind most of them is a minimum length of 30 characters.
 */
#include "support/TempSettings.h"

#include "core/Helpers/HashHelper.h"
#include "core/records/SettingsApp.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// 52 letters, 10 digits and 13 symbols, 75 characters in all.
const QString kAlphabet
    = QString::fromLatin1("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890!@#%^&*)(-=+_");

bool isFromAlphabet(const QString& text)
{
    for (QChar c : text) {
        if (!kAlphabet.contains(c))
            return false;
    }
    return true;
}

} // namespace

TEST(IdentityTest, GeneratedHashesAreThirtyAlphabetCharactersCoveringTheWholeAlphabet)
{
    // Stops the test if the two alphabets differ, since the later checks measure against this
    // file's copy.
    ASSERT_EQ(QString::fromLatin1(HashHelper::alphabet), kAlphabet);
    QSet<QString> hashes;
    QSet<QChar> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString hash = HashHelper::generateHash();
        ASSERT_EQ(hash.size(), 30);
        ASSERT_TRUE(isFromAlphabet(hash)) << hash.toStdString();
        hashes.insert(hash);
        for (QChar c : hash)
            seen.insert(c);
    }
    // The set drops duplicates, so any repeated hash makes it smaller than 2000.
    EXPECT_EQ(hashes.size(), 2000) << "two generated identities were equal";
    // 60000 draws over 75 characters: a character never drawn means part of the alphabet is unused.
    EXPECT_EQ(seen.size(), 75);
}

TEST(IdentityTest, FirstReadGeneratesAnIdentityThatStaysAcrossRuns)
{
    TempSettings settings;
    const QString first = SettingsApp::getMyHashId();
    EXPECT_EQ(first.size(), 30);
    EXPECT_TRUE(isFromAlphabet(first));
    // The second read must return the stored value, not generate another.
    EXPECT_EQ(SettingsApp::getMyHashId(), first);
    EXPECT_EQ(settings.valueOnDisk(QStringLiteral("myHashId")), first);

    SettingsApp::initAt(settings.filePath());
    EXPECT_EQ(SettingsApp::getMyHashId(), first);
}

TEST(IdentityTest, StoredIdentityShorterThanThirtyIsReplacedOnRead)
{
    const QString short29(29, QLatin1Char('a'));
    const QString exact30(30, QLatin1Char('b'));
    const QString long40(40, QLatin1Char('c'));
    // 29 and 30 sit on either side of the limit: 29 characters and the empty value are replaced,
    // 30 and 40 are kept as they are.
    for (const QString& stored : { short29, exact30, long40, QString() }) {
        TempSettings settings({ { QStringLiteral("myHashId"), stored } });
        const QString read = SettingsApp::getMyHashId();
        if (stored.size() >= 30) {
            EXPECT_EQ(read, stored);
        } else {
            EXPECT_EQ(read.size(), 30);
            EXPECT_TRUE(isFromAlphabet(read));
            EXPECT_EQ(settings.valueOnDisk(QStringLiteral("myHashId")), read) << "the new identity is stored";
            EXPECT_EQ(SettingsApp::getMyHashId(), read);
        }
    }
}

TEST(IdentityTest, SetMyHashIdRefusesFewerThanThirtyCharacters)
{
    TempSettings settings;
    const QString original = SettingsApp::getMyHashId();

    EXPECT_FALSE(SettingsApp::setMyHashId(QString(29, QLatin1Char('z'))));
    EXPECT_FALSE(SettingsApp::setMyHashId(QString()));
    // A refused value must leave both the identity in use and the one on disk untouched.
    EXPECT_EQ(SettingsApp::getMyHashId(), original);
    EXPECT_EQ(settings.valueOnDisk(QStringLiteral("myHashId")), original);

    const QString other(30, QLatin1Char('z'));
    EXPECT_TRUE(SettingsApp::setMyHashId(other));
    EXPECT_EQ(SettingsApp::getMyHashId(), other);
}

TEST(IdentityTest, EveryAlphabetCharacterSurvivesTheSettingsFile)
{
    // Characters INI files treat specially (a leading "@", "#", ";", "=", ",", quotes, backslash,
    // spaces) must come back unchanged.
    const QString hash = QStringLiteral("@#%=!^&*)(-+_ Aa;,\"\\") + kAlphabet;
    TempSettings settings;
    ASSERT_TRUE(SettingsApp::setMyHashId(hash));
    EXPECT_EQ(settings.valueOnDisk(QStringLiteral("myHashId")), hash);
    // Opening the file again checks the reading side too, not just the value held since the write.
    SettingsApp::initAt(settings.filePath());
    EXPECT_EQ(SettingsApp::getMyHashId(), hash);
}
