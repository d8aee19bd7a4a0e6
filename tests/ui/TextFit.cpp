#include "tests/ui/TextFit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLayout>
#include <QTabBar>

#include "platform/widgets/NavigationBar.h"

namespace {

// The widget's class and name, or the name of the nearest named widget it is in.
QString where(const QWidget* widget)
{
    const QWidget* named = widget;
    while (named && named->objectName().isEmpty())
        named = named->parentWidget();
    QString place;
    if (named == widget)
        place = widget->objectName();
    else if (named)
        place = QStringLiteral("in ") + named->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + place;
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

void reportUnless(QStringList& cut, bool whole, const QWidget* widget, const QString& text,
                  const QSize& needs, const QSize& room)
{
    if (!whole)
        cut << QStringLiteral("%1 \"%2\": needs %3, has %4")
                   .arg(where(widget), text, sizeText(needs), sizeText(room));
}

// The rectangle the text needs when drawn with flags in room.
void checkText(QStringList& cut, const QWidget* widget, const QString& text, const QRect& room,
               int flags)
{
    const QRect needs = widget->fontMetrics().boundingRect(
        QRect(room.topLeft(), QSize(room.width(), 100000)), flags, text);
    reportUnless(cut, needs.width() <= room.width() && needs.height() <= room.height(), widget,
                 text, needs.size(), room.size());
}

void checkLabel(QStringList& cut, const QLabel* label)
{
    if (label->text().isEmpty())
        return;
    const int margin = label->margin() + qMax(label->indent(), 0);
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags = Qt::TextShowMnemonic;
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    checkText(cut, label, label->text(), room, flags);
}

// A button's size hint is its text and picture with the style's padding
// around them: a button smaller than that cuts its text.
void checkButton(QStringList& cut, const QAbstractButton* button)
{
    if (button->text().isEmpty())
        return;
    const QSize needs = button->sizeHint();
    reportUnless(cut, needs.width() <= button->width() && needs.height() <= button->height(),
                 button, button->text(), needs, button->size());
}

// The bar's size hint holds every tab at its full size; a narrower bar
// squeezes or scrolls them.
void checkTabs(QStringList& cut, const QTabBar* bar)
{
    QStringList captions;
    for (int i = 0; i < bar->count(); ++i)
        captions << bar->tabText(i);
    const QSize needs = bar->sizeHint();
    const bool horizontal =
        bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth ||
        bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
    reportUnless(cut, horizontal ? needs.width() <= bar->width() : needs.height() <= bar->height(),
                 bar, captions.join(QStringLiteral(" | ")), needs, bar->size());
}

void checkNavigationBar(QStringList& cut, const TNavigationBar* bar)
{
    for (int i = 0; i < bar->itemCount(); ++i)
        checkText(cut, bar, bar->item(i).caption, bar->captionRect(i),
                  TNavigationBar::CaptionFlags);
    reportUnless(cut, bar->sizeHint().height() <= bar->height(), bar, bar->panelCaption(),
                 bar->sizeHint(), bar->size());
}

// A view's texts (a chart's titles, axis labels and legend) are drawn whole
// or cut short with "..." where they lack room.
void checkScene(QStringList& cut, const QGraphicsView* view)
{
    if (!view->scene())
        return;
    for (const QGraphicsItem* item : view->scene()->items()) {
        if (!item->isVisible())
            continue;
        QString text;
        if (const auto* rich = dynamic_cast<const QGraphicsTextItem*>(item))
            text = rich->toPlainText();
        else if (const auto* simple = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
            text = simple->text();
        if (text.endsWith(QStringLiteral("...")) || text.contains(QChar(0x2026)))
            cut << QStringLiteral("%1 \"%2\": cut short").arg(where(view), text);
    }
}

// A widget smaller than its layout's minimum clips the texts it holds.
void checkLayout(QStringList& cut, const QWidget* widget)
{
    const QLayout* layout = widget->layout();
    if (!layout)
        return;
    const QSize needs = layout->minimumSize();
    reportUnless(cut, needs.width() <= widget->width() && needs.height() <= widget->height(),
                 widget, QStringLiteral("its layout"), needs, widget->size());
}

void check(QStringList& cut, const QWidget* widget)
{
    checkLayout(cut, widget);
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        checkLabel(cut, label);
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        checkButton(cut, button);
    else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
        checkTabs(cut, tabs);
    else if (const auto* bar = qobject_cast<const TNavigationBar*>(widget))
        checkNavigationBar(cut, bar);
    else if (const auto* view = qobject_cast<const QGraphicsView*>(widget))
        checkScene(cut, view);
}

}  // namespace

QStringList cutTexts(const QWidget* root)
{
    QStringList cut;
    if (!root->isVisible())
        return cut;
    check(cut, root);
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisible())
            check(cut, widget);
    }
    return cut;
}
