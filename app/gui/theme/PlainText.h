#pragma once

#include <QString>

// Text from the server or from other users (names, team names) must show exactly as written.
// Labels and painters can be told so (Qt::PlainText); tooltips cannot, they guess rich text.
class PlainText {
public:
    // A tooltip text that shows `text` as written ("<b>x</b>" shows those seven characters).
    static QString toolTip(const QString& text);
};
