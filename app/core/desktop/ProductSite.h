#pragma once

#include <QString>
#include <QUrl>

// The product web site, served by the team server itself ("/", "/manual", "/faq"), and the
// Telegram bot's start link.
class ProductSite {
public:
    ProductSite() = delete;

    // https address of `path` on the configured server; a "#anchor" stays the fragment.
    static QUrl url(const QString& path);
    // Opens the page in the system browser through the URL opener; false when there is none.
    static bool open(const QString& path);

    // The bot's address as built in (BENCHLY_TELEGRAM_BOT); "" when no bot is configured.
    static QString telegramBot();
    // The bot's start link with the query "start=status"; invalid when no bot is configured.
    static QUrl telegramStartLink();
    static bool openTelegramBot();
};
