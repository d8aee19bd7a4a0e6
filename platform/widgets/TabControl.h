#pragma once

#include <QStringList>
#include <QWidget>

class QBoxLayout;
class QTabBar;

// A row of tabs over one client control shared by all tabs. Before the selected
// tab changes, changing() is emitted while the old tab is still the selected
// one (a handler may refuse the change); afterwards change() is emitted.
// Setting the index from code emits neither.
class TTabControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList tabs READ tabs WRITE setTabs)
public:
    explicit TTabControl(QWidget* parent = nullptr);

    QStringList tabs() const;
    void setTabs(const QStringList& captions);

    int tabIndex() const;
    void setTabIndex(int index);

    // A control beside the tabs, at the right end of their row.
    void setCornerWidget(QWidget* widget);
    // The control under the tabs that fills the rest.
    void setClient(QWidget* widget);

    QTabBar* tabBar() const { return tabBar_; }

signals:
    void changing(bool& allowChange);
    void change();

private:
    void tabBarChanged(int index);

    QTabBar* tabBar_;
    QBoxLayout* tabRow_;
    QBoxLayout* layout_;
    int shownIndex_ = -1;
};
