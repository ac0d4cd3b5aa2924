#pragma once

#include "platform/IDesktopNotifier.h"

#include <QList>

// Records the set-up and the notifications it is asked to show; a test plays their events
// with fire().
class FakeDesktopNotifier final : public IDesktopNotifier {
public:
    struct Shown {
        QString title;
        QString body;
        NotificationHandler handler;
    };

    bool setup(const QString& id, const QString& policy) override
    {
        appId = id;
        shortcutPolicy = policy;
        return setupAnswer;
    }
    void show(const QString& title, const QString& body, NotificationHandler handler = {}) override
    {
        shown.append({ title, body, std::move(handler) });
    }

    // Plays an event of the index-th notification shown.
    void fire(qsizetype index, NotificationEvent event, const QString& actionKey = {})
    {
        if (shown.at(index).handler)
            shown.at(index).handler(event, actionKey);
    }

    bool setupAnswer = true;
    QString appId;
    QString shortcutPolicy;
    QList<Shown> shown;
};
