#include "platform/widgets/NavigationBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

const QColor SkyBlue(166, 202, 240);
const QColor SelectionBlue(0, 0, 255);

}  // namespace

TNavigationBar::TNavigationBar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TNavigationBar::setPanelCaption(const QString& caption)
{
    panelCaption_ = caption;
    update();
}

void TNavigationBar::addItem(const QString& caption, const QIcon& icon)
{
    items_.append(Item{caption, icon});
    updateGeometry();
    update();
}

void TNavigationBar::setItemIcon(int index, const QIcon& icon)
{
    items_[index].icon = icon;
    update();
}

void TNavigationBar::setItemIndex(int index)
{
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    update();
}

int TNavigationBar::headerHeight() const
{
    return fontMetrics().height() + 8;
}

QRect TNavigationBar::itemRect(int index) const
{
    return QRect(0, headerHeight() + index * ItemHeight, width(), ItemHeight);
}

QRect TNavigationBar::captionRect(int index) const
{
    const QRect area = itemRect(index);
    return QRect(area.left() + 2, area.top() + ImageTop + ImageSize, area.width() - 4,
                 area.height() - ImageTop - ImageSize);
}

QSize TNavigationBar::sizeHint() const
{
    return QSize(175, headerHeight() + itemCount() * ItemHeight);
}

int TNavigationBar::itemAt(const QPoint& position) const
{
    for (int i = 0; i < itemCount(); ++i) {
        if (itemRect(i).contains(position))
            return i;
    }
    return -1;
}

void TNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SkyBlue);

    QStyleOptionButton header;
    header.initFrom(this);
    header.rect = QRect(0, 0, width(), headerHeight());
    header.text = panelCaption_;
    header.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButton, &header, &painter, this);

    for (int i = 0; i < itemCount(); ++i) {
        const QRect area = itemRect(i);
        const bool selected = i == itemIndex_;
        if (selected)
            painter.fillRect(area.adjusted(2, 1, -2, -1), SelectionBlue);
        const Item& entry = items_.at(i);
        if (!entry.icon.isNull()) {
            const QRect image((area.width() - ImageSize) / 2, area.top() + ImageTop, ImageSize,
                              ImageSize);
            entry.icon.paint(&painter, image);
        }
        painter.setPen(selected ? Qt::white : Qt::black);
        painter.drawText(captionRect(i), CaptionFlags, entry.caption);
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = area.adjusted(3, 2, -3, -2);
            focus.backgroundColor = SelectionBlue;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void TNavigationBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedItem_ = itemAt(event->position().toPoint());
}

// A press that moves off its item before the release is taken back.
void TNavigationBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = pressedItem_;
    pressedItem_ = -1;
    if (pressed >= 0 && itemAt(event->position().toPoint()) == pressed)
        emit itemClick(0, pressed);
}

void TNavigationBar::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    emit keyDown(key, event->modifiers());
    QWidget::keyPressEvent(event);
}
