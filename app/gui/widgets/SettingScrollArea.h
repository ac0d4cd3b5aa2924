#pragma once

#include <QScrollArea>

// The scrolling area of a settings page: a fixed size, no frame, and a content widget as wide
// as the area that scrolls vertically only.
class SettingScrollArea final : public QScrollArea {
public:
    SettingScrollArea(const QString& objectName, QSize size, QWidget* parent);
};
