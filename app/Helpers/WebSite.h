#pragma once

#include <QString>
#include <QUrl>

// The product web site, served by the team server: its pages live at the configured
// server's https address.
class WebSite {
public:
    // https://<server>/<path>, path starting with "/" (it may carry a "#fragment").
    static QUrl page(const QString& path);
};
