#pragma once

#include <QString>
#include <QWidget>

// A section heading of the general settings page, with a divider under it and, when `helpPath` is
// given, an info button ("Open help") that opens that page of the product web site.
class SettingSectionHeader : public QWidget {
    Q_OBJECT
public:
    SettingSectionHeader(const QString& title, const QString& helpPath, QWidget* parent = nullptr);
};
