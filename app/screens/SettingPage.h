#pragma once

#include <QWidget>

// Placeholder page; its screen arrives with a later change.
class SettingPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingPage(QWidget* parent = nullptr);
};
