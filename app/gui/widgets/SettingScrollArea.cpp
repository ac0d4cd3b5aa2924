/*
 * Applies its whole configuration once in the constructor; after that QScrollArea alone does the
 * layout and scrolling.
 */
#include "gui/widgets/SettingScrollArea.h"

SettingScrollArea::SettingScrollArea(const QString& objectName, QSize size, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(objectName);
    setFixedSize(size);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
