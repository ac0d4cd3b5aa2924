#pragma once

#include "platform/IUrlOpener.h"

// Opens web addresses in the user's default browser through the shell (ShellExecuteW with the
// "open" verb). Only http and https addresses with a host are handed on: the shell would start
// any program or document it has an association for, so files and other schemes are refused
// before it sees them.
class WinUrlOpener final : public IUrlOpener {
public:
    bool open(const QUrl& url) override;
};
