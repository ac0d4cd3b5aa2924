#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A text field with a small grey label above it.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    // The field's objectName is `fieldName`; its accessible name is the label.
    LabeledField(const QString& label, const QString& fieldName, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* label() const { return m_label; }

    // Read-only, disabled and grey, showing `text` as its placeholder.
    void makeInert(const QString& placeholder);

private:
    QLabel* m_label;
    QLineEdit* m_field;
};
