/*
 * Stacks a caption over a line edit and ties the two together for lookup, keyboard and
 * accessibility.
 */
#include "gui/widgets/LabeledField.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LabeledField::LabeledField(const QString& label, const QString& fieldName, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_label = new QLabel(label, this);
    // A field named "host" gets a label named "hostLabel".
    m_label->setObjectName(fieldName + QStringLiteral("Label"));
    m_label->setStyleSheet(QStringLiteral("color: #9e9e9e; font-size: 8pt;"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(fieldName);
    m_field->setAccessibleName(label);
    // As the label's buddy, the field receives focus when a mnemonic (&) in the label is pressed.
    m_label->setBuddy(m_field);
    layout->addWidget(m_label);
    layout->addWidget(m_field);
}

void LabeledField::makeInert(const QString& placeholder)
{
    // A placeholder shows only while the field is empty; text already entered is not cleared and
    // would cover it.
    m_field->setPlaceholderText(placeholder);
    m_field->setReadOnly(true);
    m_field->setEnabled(false);
    m_field->setStyleSheet(QStringLiteral("background-color: #616161; color: #9e9e9e;"));
}
