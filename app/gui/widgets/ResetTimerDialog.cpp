/*
 * Builds one of two button rows and wires each button to accept or reject, which
 * PopupDialog::run() turns into its answer.
 */
#include "gui/widgets/ResetTimerDialog.h"

#include "gui/theme/DarkTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kQuestionPixelSize = 14;

QPushButton* addButton(QWidget* parent, const QString& text, const char* objectName)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(text);
    return button;
}

} // namespace

ResetTimerDialog::ResetTimerDialog(Form form, QWidget* anchor)
    : PopupDialog(anchor)
    , m_form(form)
{
    setObjectName(QStringLiteral("resetTimerDialog"));
    auto* row = new QHBoxLayout(this);
    // The small form has no button for refusing: closing the popup without pressing "Reset?"
    // rejects it.
    if (form == Form::Small) {
        QPushButton* reset = addButton(this, QStringLiteral("Reset?"), "resetTimerButton");
        connect(reset, &QPushButton::clicked, this, &QDialog::accept);
        // Equal stretches on both sides keep the single button centred.
        row->addStretch();
        row->addWidget(reset);
        row->addStretch();
        return;
    }
    auto* question = new QLabel(QStringLiteral("Reset timer?"), this);
    question->setObjectName(QStringLiteral("resetTimerQuestion"));
    QFont font(QString::fromLatin1(DarkTheme::fontFamily));
    font.setPixelSize(kQuestionPixelSize);
    question->setFont(font);
    QPushButton* yes = addButton(this, QStringLiteral("Yes"), "resetTimerYesButton");
    QPushButton* no = addButton(this, QStringLiteral("No"), "resetTimerNoButton");
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(question);
    // The two stretches share the spare width equally: with 100 to spare, "Yes" stands 50 from the
    // question and 50 from "No", apart from the layout's spacing.
    row->addStretch();
    row->addWidget(yes);
    row->addStretch();
    row->addWidget(no);
}
