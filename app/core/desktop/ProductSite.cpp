/*
 * Builds addresses for the site and the bot and opens them through one helper, which answers false
 * for an invalid address or a missing opener.
 */
#include "core/desktop/ProductSite.h"

#include "core/Api/Api.h"
#include "BenchlyVersion.h"
#include "platform/IUrlOpener.h"
#include "platform/Platform.h"

#include <QUrlQuery>

namespace {

bool openUrl(const QUrl& url)
{
    IUrlOpener* opener = Platform::urlOpener();
    return url.isValid() && opener && opener->open(url);
}

} // namespace

QUrl ProductSite::url(const QString& path)
{
    // Splits at the first "#": "/faq#install" gives the path "/faq" and the fragment "install".
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    QUrl address = Api::_getUri(hash < 0 ? path : path.left(hash));
    if (hash >= 0)
        address.setFragment(path.mid(hash + 1));
    return address;
}

bool ProductSite::open(const QString& path) { return openUrl(url(path)); }

QString ProductSite::telegramBot() { return QStringLiteral(BENCHLY_TELEGRAM_BOT_DEFAULT).trimmed(); }

QUrl ProductSite::telegramStartLink()
{
    const QString bot = telegramBot();
    if (bot.isEmpty())
        return {};
    QUrl link(bot);
    // Any other scheme yields an empty link, which openUrl refuses as invalid.
    if (link.scheme() != QLatin1String("https"))
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("start"), QStringLiteral("status"));
    // Replaces any query the built-in address already carries.
    link.setQuery(query);
    return link;
}

bool ProductSite::openTelegramBot() { return openUrl(telegramStartLink()); }
