#pragma once

#include "platform/IUrlOpener.h"

// Opens web addresses in the system's browser (QDesktopServices). Only http and https
// addresses are handed on: anything else (files, other programs' schemes) is refused.
class QtUrlOpener final : public IUrlOpener {
public:
    bool open(const QUrl& url) override;

    static bool isWebAddress(const QUrl& url);
};
