/*
 * Shows the calendar and the year list in a frameless dialog and hands the chosen range to a
 * coroutine. pick() is the way in: it records the initial range, then either returns a preset
 * answer or opens a dialog and suspends until it is done. The range itself lives in the calendar,
 * and range() reads it from there.
 */
#include "gui/widgets/RangePickerDialog.h"

#include "gui/widgets/DialogResult.h"
#include "gui/widgets/RangeCalendar.h"
#include "gui/widgets/YearListWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

// The outer optional tells whether an answer is waiting, the inner one whether that answer is a
// range or a cancel.
std::optional<std::optional<RangePickerDialog::Range>> g_nextRangeAnswer;
RangePickerDialog::Range g_rangeLastInitial;

constexpr int kFirstYear = 2023;

} // namespace

// With today in 2025 the year list gets 2023, 2026 and 2025. With today in 2020 the minimum makes
// it start at 2020, so the first year never lies after the last.
RangePickerDialog::RangePickerDialog(QDate first, QDate last, QDate today, QWidget* parent)
    : QDialog(parent)
    , m_calendar(new RangeCalendar(this))
    , m_years(new YearListWidget(std::min(kFirstYear, today.year()), today.year() + 1, today.year(), this))
{
    setObjectName(QStringLiteral("rangePickerDialog"));
    setWindowTitle(QStringLiteral("Change period"));
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    m_calendar->setRange(first, last);
    m_calendar->setMaximumDate(today.addYears(1));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* body = new QHBoxLayout;
    body->addWidget(m_years);
    body->addWidget(m_calendar, 1);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    ok->setObjectName(QStringLiteral("okButton"));
    for (QPushButton* button : { cancel, ok })
        button->setAccessibleName(button->text());
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Choosing a year only turns the page, keeping the month shown; the range stays as it was.
    connect(m_years, &YearListWidget::yearChosen, this,
            [this](int year) { m_calendar->setCurrentPage(year, m_calendar->monthShown()); });
    resize(520, 330);
}

RangePickerDialog::Range RangePickerDialog::range() const { return { m_calendar->first(), m_calendar->last() }; }

void RangePickerDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 15, 15);
    // The window is translucent, so this fill is its whole background and the corners outside the
    // path stay see-through.
    painter.fillPath(path, palette().color(QPalette::Window));
}

QCoro::Task<std::optional<RangePickerDialog::Range>> RangePickerDialog::pick(QWidget* parent, QDate first, QDate last,
                                                                             QDate today)
{
    // Recorded before the preset answer is looked at, so lastInitial() is right for both ways.
    g_rangeLastInitial = { first, last };
    if (auto answer = std::exchange(g_nextRangeAnswer, std::nullopt))
        co_return *answer;
    auto* dialog = new RangePickerDialog(first, last, today, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<Range> chosen;
    // Read on acceptance, because the dialog deletes itself on closing and only this copy outlives
    // it. After a cancel it stays empty.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] { chosen = dialog->range(); });
    dialog->open();
    co_await DialogResult::of(dialog);
    co_return chosen;
}

// An empty answer still fills the outer optional, so the next pick() returns a cancel instead of
// opening a dialog.
void RangePickerDialog::setNextAnswer(std::optional<Range> answer) { g_nextRangeAnswer = answer; }

RangePickerDialog::Range RangePickerDialog::lastInitial() { return g_rangeLastInitial; }
