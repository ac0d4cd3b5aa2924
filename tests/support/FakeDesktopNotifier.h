#pragma once

#include "platform/IDesktopNotifier.h"

#include <QList>
#include <QPair>

// Records the set-up and the notifications it is asked to show.
class FakeDesktopNotifier final : public IDesktopNotifier {
public:
    bool setup(const QString& id, const QString& policy) override
    {
        appId = id;
        shortcutPolicy = policy;
        return setupAnswer;
    }
    void show(const QString& title, const QString& body) override { shown.append({ title, body }); }
    void setListener(INotificationListener* l) override { listener = l; }

    bool setupAnswer = true;
    QString appId;
    QString shortcutPolicy;
    QList<QPair<QString, QString>> shown;
    INotificationListener* listener = nullptr;
};
