#pragma once

#include <QUrl>

// Opens a web address in the system's browser.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};
