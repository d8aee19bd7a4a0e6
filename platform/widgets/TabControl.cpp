#include "platform/widgets/TabControl.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

TTabControl::TTabControl(QWidget* parent)
    : QWidget(parent), tabBar_(new QTabBar(this)), tabRow_(new QHBoxLayout),
      layout_(new QVBoxLayout(this))
{
    tabBar_->setObjectName(QStringLiteral("tabBar"));
    tabBar_->setDrawBase(false);
    setFocusProxy(tabBar_);
    tabRow_->setContentsMargins(0, 0, 0, 0);
    tabRow_->addWidget(tabBar_);
    tabRow_->addStretch(1);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addLayout(tabRow_);
    connect(tabBar_, &QTabBar::currentChanged, this, &TTabControl::tabBarChanged);
}

QStringList TTabControl::tabs() const
{
    QStringList captions;
    for (int i = 0; i < tabBar_->count(); ++i)
        captions.append(tabBar_->tabText(i));
    return captions;
}

void TTabControl::setTabs(const QStringList& captions)
{
    const QSignalBlocker blocker(tabBar_);
    while (tabBar_->count() > 0)
        tabBar_->removeTab(0);
    for (const QString& caption : captions)
        tabBar_->addTab(caption);
    tabBar_->setCurrentIndex(captions.isEmpty() ? -1 : 0);
    shownIndex_ = tabBar_->currentIndex();
    // A hidden tab bar does not tell its layout that it grew.
    tabBar_->updateGeometry();
}

int TTabControl::tabIndex() const
{
    return tabBar_->currentIndex();
}

void TTabControl::setTabIndex(int index)
{
    const QSignalBlocker blocker(tabBar_);
    tabBar_->setCurrentIndex(index);
    shownIndex_ = tabBar_->currentIndex();
}

void TTabControl::setCornerWidget(QWidget* widget)
{
    tabRow_->addWidget(widget, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void TTabControl::setClient(QWidget* widget)
{
    layout_->addWidget(widget, 1);
}

void TTabControl::tabBarChanged(int index)
{
    // The bar has already moved: put the old tab back while the handlers of
    // changing() run, so that they see the selection they are leaving.
    {
        const QSignalBlocker blocker(tabBar_);
        tabBar_->setCurrentIndex(shownIndex_);
    }
    bool allowChange = true;
    emit changing(allowChange);
    if (!allowChange)
        return;
    {
        const QSignalBlocker blocker(tabBar_);
        tabBar_->setCurrentIndex(index);
    }
    shownIndex_ = index;
    emit change();
}
