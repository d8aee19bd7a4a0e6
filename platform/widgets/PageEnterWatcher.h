#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Runs a page's entry handler whenever the keyboard focus moves into the page
// from a widget outside it. Only moves inside the pages' window count: focus
// leaving for a message box and coming back is no entry.
class TPageEnterWatcher : public QObject {
    Q_OBJECT
public:
    explicit TPageEnterWatcher(QWidget* window);

    void watch(QWidget* page, std::function<void()> onEnter);

private:
    void focusChanged(QWidget* old, QWidget* now);

    struct Page {
        QWidget* page;
        std::function<void()> onEnter;
    };

    QWidget* window_;
    QList<Page> pages_;
    QPointer<QWidget> last_;
};
