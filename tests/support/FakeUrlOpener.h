#pragma once

#include "platform/IUrlOpener.h"

#include <QList>

// Records the addresses it is asked to open and answers `answer`.
class FakeUrlOpener final : public IUrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return answer;
    }

    QList<QUrl> opened;
    bool answer = true;
};
