/*
 * Fills a list with one row per year and has a delegate paint a small circle beside the marked
 * year. The year is stored in each item as a number under Qt::UserRole, and both the delegate and
 * the click handler read it from there. The delegate asks the list's isMarked() at every paint, so
 * it holds no mark of its own.
 */
#include "gui/widgets/YearListWidget.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws the year, and for the marked one the circle after it.
class YearDelegate final : public QStyledItemDelegate {
public:
    // The list becomes the delegate's QObject parent and so owns it; the parent argument must be
    // non-const, hence the cast.
    YearDelegate(const YearListWidget* list)
        : QStyledItemDelegate(const_cast<YearListWidget*>(list))
        , m_list(list)
    { }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const int year = index.data(Qt::UserRole).toInt();
        if (!m_list->isMarked(year))
            return;
        const QFontMetrics metrics(option.font);
        const int textWidth = metrics.horizontalAdvance(QString::number(year));
        // The text is centred, so its right end is half its width from the middle, and the
        // circle's centre lies 10 pixels further. In a cell 80 wide starting at 0, center().x() is
        // 39, and a text 30 wide puts the circle at 39 + 15 + 10 = 64.
        const QPointF centre(option.rect.center().x() + textWidth / 2.0 + 10, option.rect.center().y());
        // The view uses the same painter for other rows, so pen, brush and render hint must be put
        // back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xff, 0x52, 0x52));
        painter->drawEllipse(centre, 3.5, 3.5);
        painter->restore();
    }

private:
    const YearListWidget* m_list;
};

} // namespace

YearListWidget::YearListWidget(int firstYear, int lastYear, int currentYear, QWidget* parent)
    : QListWidget(parent)
    , m_currentYear(currentYear)
{
    setObjectName(QStringLiteral("yearList"));
    setAccessibleName(QStringLiteral("Years"));
    setItemDelegate(new YearDelegate(this));
    // Both ends are included; a first year after the last one gives an empty list.
    for (int year = firstYear; year <= lastYear; ++year) {
        auto* item = new QListWidgetItem(QString::number(year), this);
        item->setData(Qt::UserRole, year);
        // The position of the circle in YearDelegate::paint() relies on this centring.
        item->setTextAlignment(Qt::AlignCenter);
    }
    setFixedWidth(90);
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit yearChosen(item->data(Qt::UserRole).toInt()); });
}
