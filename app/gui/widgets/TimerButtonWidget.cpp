/*
 * Shows a timer as a coloured button with a pause line under it, and turns mouse input into either
 * pressed() or longPressed(). The widget keeps no time itself: its owner pushes in texts and
 * colour through the setters, which compare with the present value first so that frequent calls
 * stay cheap. The getters read back from the child widgets, so there is no second copy of the
 * texts to keep in step.
 */
#include "gui/widgets/TimerButtonWidget.h"

#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialColors.h"
#include "gui/widgets/LongPressFilter.h"
#include "gui/theme/MaterialIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFont robotoPx(int pixelSize)
{
    QFont font(QString::fromLatin1(DarkTheme::fontFamily));
    font.setPixelSize(pixelSize);
    // Roboto's default figures are tabular, so the digits keep their places while counting.
    return font;
}

// The colour goes through the palette rather than a style sheet, and plain text format keeps the
// label from reading its text as markup.
QLabel* orangeLabel(QWidget* parent, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(MaterialColors::orange));
    label->setPalette(palette);
    return label;
}

} // namespace

TimerButtonWidget::TimerButtonWidget(QWidget* parent)
    : QWidget(parent)
    , m_button(new QPushButton(this))
    , m_pauseRow(new QWidget(this))
{
    setObjectName(QStringLiteral("timerButtonWidget"));
    m_button->setObjectName(QStringLiteral("timerButton"));
    m_button->setFixedSize(buttonWidth, buttonHeight);
    m_button->setFont(robotoPx(textPixelSize));
    // Without focus the button takes no keyboard input, so a key such as Space does not work the
    // timer.
    m_button->setFocusPolicy(Qt::NoFocus);

    auto* pauseLayout = new QHBoxLayout(m_pauseRow);
    pauseLayout->setContentsMargins(0, 0, 0, 0);
    pauseLayout->setSpacing(1);
    QLabel* icon = orangeLabel(m_pauseRow, MaterialIcon::text(MaterialIcon::pause), MaterialIcon::font(pauseIconSize));
    icon->setObjectName(QStringLiteral("timerPauseIcon"));
    icon->setAccessibleName(QStringLiteral("Pause"));
    m_pauseText = orangeLabel(m_pauseRow, QString(), robotoPx(pausePixelSize));
    m_pauseText->setObjectName(QStringLiteral("timerPauseText"));
    pauseLayout->addStretch();
    pauseLayout->addWidget(icon);
    pauseLayout->addWidget(m_pauseText);
    pauseLayout->addStretch();
    m_pauseRow->setObjectName(QStringLiteral("timerPauseRow"));
    // The row is as wide as the button, and the stretches on both sides of icon and text keep them
    // centred under it.
    m_pauseRow->setFixedWidth(buttonWidth);
    m_pauseRow->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_button);
    column->addWidget(m_pauseRow);
    // The stretch takes up spare height, so the button stays at the top whether the pause row is
    // shown or hidden.
    column->addStretch();
    setFixedWidth(buttonWidth);

    m_longPress = new LongPressFilter(m_button);
    connect(m_longPress, &LongPressFilter::longPressed, this, &TimerButtonWidget::longPressed);
    // clicked() also serves the accessibility press action; a long press is no click.
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The filter still knows about the last press when clicked() arrives, so releasing after a
        // long press does not also report pressed().
        if (!m_longPress->lastPressWasLong())
            emit pressed();
    });

    // m_color is still an invalid colour here, so this call passes the comparison in setColor()
    // and applies the first style sheet.
    setColor(QColor::fromRgba(MaterialColors::red));
}

void TimerButtonWidget::setText(const QString& text)
{
    if (m_button->text() == text)
        return;
    m_button->setText(text);
    m_button->setAccessibleName(text);
}

void TimerButtonWidget::setPauseText(const std::optional<QString>& pauseText)
{
    // The old text stays in the hidden label; pauseText() goes by the row's hidden state and does
    // not return it.
    if (!pauseText) {
        m_pauseRow->hide();
        return;
    }
    if (m_pauseText->text() != *pauseText)
        m_pauseText->setText(*pauseText);
    m_pauseRow->show();
}

void TimerButtonWidget::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    // Only on a change of state; the label is centred in a labelWidth box.
    const int padding = (buttonWidth - labelWidth) / 2;
    // With a width of 60 and a label width of 47 the integer division gives a padding of 6 on each
    // side, which leaves 48 pixels for the text. The last arg() call fills both the hover and the
    // pressed colour, derived from the base colour.
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: black; border: none; border-radius: 4px;"
                       " padding: 0px %2px; }"
                       "QPushButton:hover { background-color: %3; }"
                       "QPushButton:pressed { background-color: %4; }")
            .arg(color.name())
            .arg(padding)
            .arg(color.lighter(110).name(), color.darker(115).name()));
}

QString TimerButtonWidget::text() const { return m_button->text(); }

std::optional<QString> TimerButtonWidget::pauseText() const
{
    // isHidden() tells whether the row itself was hidden; isVisible() would also be false while
    // the parent window is not yet shown.
    if (m_pauseRow->isHidden())
        return std::nullopt;
    return m_pauseText->text();
}
