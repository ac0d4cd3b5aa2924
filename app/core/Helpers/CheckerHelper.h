#pragma once

#include <QString>

// Recognisers for version texts and the avatar input.
class CheckerHelper {
public:
    // Whether last names a newer version than current, comparing the first three dot-separated
    // parts as numbers. True when either text is empty; false when a text has fewer than three
    // parts or one of the first three is not a decimal number.
    static bool isVersionGreater(const QString& current, const QString& last);
    // [http[s]://][www.]<avatar host>/avatar/ followed by 32 lower-case hex digits, nothing more.
    static bool isGravatarUrl(const QString& text);
    // The avatar picture service's host, a build option ("gravatar.com").
    static QString avatarHost();
    // Exactly 32 hex digits, either case.
    static bool isHashMD5(const QString& text);
    // local-part@label(.label)*, see the definition for the allowed characters.
    static bool isEmail(const QString& text);
};
