#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

// One figure of the statistics page: a small centred label over a 70-pixel box with the value,
// its digits large and white and its unit letters smaller and light grey.
class StatCellWidget : public QWidget {
    Q_OBJECT
public:
    struct Span {
        QString text;
        int pointSize = 0; // 0: a line break
        QColor colour;
        bool operator==(const Span&) const = default;
    };

    StatCellWidget(const QString& label, const QString& value, QWidget* parent = nullptr);

    // The value's pieces: of every "(\d+)([hms])?" match per line the digits (28 pt, white) and
    // the unit letter with one space (26 pt, light grey); a line break (28 pt) between lines.
    static std::vector<Span> buildTextSpans(const QString& value);
    // The label's pieces: the first "average", "median" or "truncated" (any case) in yellow,
    // green or blue, the rest light grey.
    static std::vector<Span> labelSpans(const QString& label);
    static QString toHtml(const std::vector<Span>& spans);

    QString label() const { return m_label; }
    QString value() const { return m_value; }

private:
    QString m_label;
    QString m_value;
};
