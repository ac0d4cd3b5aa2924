/*
 * Decides whether one version text is older than another, and which avatar input form a text has.
 * The recognisers share one helper that demands a match of the whole text, so a valid piece inside
 * a longer text does not count. Version parts are validated first and then compared as digit
 * strings, without conversion to an integer.
 */
#include "core/Helpers/CheckerHelper.h"

#include "BenchlyVersion.h"

#include <QList>
#include <QRegularExpression>

namespace {

bool matchesWhole(const QString& pattern, const QString& text)
{
    // anchoredPattern uses \A and \z: unlike ^ and $, no trailing newline slips through.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

bool isDecimalNumber(QStringView piece)
{
    if (piece.isEmpty())
        return false;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Compares two decimal digit strings by value, whatever their length: -1, 0 or 1.
int compareNumbers(QStringView a, QStringView b)
{
    // The last digit stays: "007" becomes "7" and "000" becomes "0".
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // With leading zeros gone the longer string is the larger number, so very long parts compare
    // without overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

bool CheckerHelper::isVersionGreater(const QString& current, const QString& last)
{
    if (current.isEmpty() || last.isEmpty())
        return true;
    const QList<QStringView> currentParts = QStringView(current).split(u'.');
    const QList<QStringView> lastParts = QStringView(last).split(u'.');
    if (currentParts.size() < 3 || lastParts.size() < 3)
        return false;
    // All three pairs are checked before any comparison: "1.0.0" against "2.0.x" is false,
    // although 1 < 2 would already settle the order.
    for (int i = 0; i < 3; ++i) {
        if (!isDecimalNumber(currentParts[i]) || !isDecimalNumber(lastParts[i]))
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int order = compareNumbers(currentParts[i], lastParts[i]);
        // The first differing part decides: for "1.9.0" and "1.10.0" that is 9 against 10, so the
        // answer is true.
        if (order != 0)
            return order < 0;
    }
    return false;
}

bool CheckerHelper::isGravatarUrl(const QString& text)
{
    return matchesWhole(QStringLiteral(R"((?:https?://)?(?:www\.)?%1/avatar/[0-9a-f]{32})")
                            .arg(QRegularExpression::escape(avatarHost())),
                        text);
}

QString CheckerHelper::avatarHost() { return QStringLiteral(BENCHLY_AVATAR_HOST); }

bool CheckerHelper::isHashMD5(const QString& text) { return matchesWhole(QStringLiteral("[a-fA-F0-9]{32}"), text); }

bool CheckerHelper::isEmail(const QString& text)
{
    // A label has at most 255 characters and neither starts nor ends with a hyphen. No dot is
    // required after the @, so "a@b" passes.
    return matchesWhole(QStringLiteral(R"([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@)"
                                       R"([a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?)"
                                       R"((?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?)*)"),
                        text);
}
