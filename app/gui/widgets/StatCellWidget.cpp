/*
 * Turns a label and a value into coloured text spans, then into HTML for two rich-text labels. The
 * span builders and toHtml() are static and depend on their arguments alone; the constructor
 * chains them and adjusts the value's sizes in between. A span of size 0 is the agreed sign for a
 * line break, and the builders and toHtml() must keep to it.
 */
#include "gui/widgets/StatCellWidget.h"

#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QColor kWhite(Qt::white);
const QColor kLightGrey(0xbd, 0xbd, 0xbd);
constexpr int kDigitsSize = 28;
constexpr int kUnitSize = 26;
constexpr int kLabelSize = 10;

} // namespace

StatCellWidget::StatCellWidget(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_value(value)
{
    setObjectName(QStringLiteral("statCell"));
    setAccessibleName(label.isEmpty() ? QStringLiteral("Empty cell") : label);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(2);
    auto* labelView = new QLabel(toHtml(labelSpans(label)), this);
    labelView->setObjectName(QStringLiteral("statCellLabel"));
    labelView->setTextFormat(Qt::RichText);
    labelView->setAlignment(Qt::AlignCenter);
    labelView->setWordWrap(true);
    // Two lines of full-size digits do not fit the 70-pixel box: they are drawn smaller.
    std::vector<Span> spans = buildTextSpans(value);
    const int lines = int(value.count(QLatin1Char('\n'))) + 1;
    if (lines > 1) {
        for (Span& span : spans)
            span.pointSize = span.pointSize * 13 / (10 * lines);
    }
    auto* valueView = new QLabel(toHtml(spans), this);
    valueView->setObjectName(QStringLiteral("statCellValue"));
    valueView->setTextFormat(Qt::RichText);
    valueView->setAlignment(Qt::AlignCenter);
    valueView->setFixedHeight(70);
    layout->addWidget(labelView);
    layout->addWidget(valueView);
    layout->addStretch(1);
}

// Text outside the matches is not carried over: "12h 5m" gives "12", "h ", "5", "m ", where the
// gap comes from the space added after the unit.
std::vector<StatCellWidget::Span> StatCellWidget::buildTextSpans(const QString& value)
{
    static const QRegularExpression figure(QStringLiteral("(\\d+)([hms])?"));
    std::vector<Span> spans;
    // Splitting an empty value still gives one empty line, so there is at least one break span for
    // the pop_back() below.
    const QStringList lines = value.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        auto matches = figure.globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            spans.push_back({ match.captured(1), kDigitsSize, kWhite });
            if (match.hasCaptured(2) && !match.captured(2).isEmpty())
                spans.push_back({ match.captured(2) + QLatin1Char(' '), kUnitSize, kLightGrey });
        }
        spans.push_back({ QString(), 0, QColor() });
    }
    spans.pop_back(); // no break after the last line
    return spans;
}

// The order of the table decides, not the position in the text: a label with both "median" and
// "average" gets "average" coloured. For "Work median" the match is at 5 with length 6, giving a
// grey "Work " and a green "median".
std::vector<StatCellWidget::Span> StatCellWidget::labelSpans(const QString& label)
{
    static const std::pair<const char*, QColor> kinds[] = {
        { "average", QColor(0xff, 0xeb, 0x3b) },
        { "median", QColor(0x4c, 0xaf, 0x50) },
        { "truncated", QColor(0x21, 0x96, 0xf3) },
    };
    // The search runs on a lower-case copy, but the pieces are cut from the original so that its
    // capitals survive. This relies on both having the same length.
    const QString lower = label.toLower();
    for (const auto& [word, colour] : kinds) {
        const qsizetype at = lower.indexOf(QLatin1String(word));
        if (at < 0)
            continue;
        const qsizetype length = qsizetype(qstrlen(word));
        std::vector<Span> spans;
        if (at > 0)
            spans.push_back({ label.left(at), kLabelSize, kLightGrey });
        spans.push_back({ label.mid(at, length), kLabelSize, colour });
        if (at + length < label.size())
            spans.push_back({ label.mid(at + length), kLabelSize, kLightGrey });
        return spans;
    }
    return { { label, kLabelSize, kLightGrey } };
}

QString StatCellWidget::toHtml(const std::vector<Span>& spans)
{
    QString html;
    for (const Span& span : spans) {
        if (span.pointSize == 0) {
            html += QStringLiteral("<br>");
            continue;
        }
        // The pre setting keeps the space after a unit letter. Colour and text go into one arg()
        // call, which replaces both in a single pass, so a "%1" inside the text is not taken for a
        // placeholder.
        html += QStringLiteral("<span style=\"font-size:%1pt; color:%2; white-space:pre;\">%3</span>")
                    .arg(span.pointSize)
                    .arg(span.colour.name(), span.text.toHtmlEscaped());
    }
    return html;
}
