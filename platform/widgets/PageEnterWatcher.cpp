#include "platform/widgets/PageEnterWatcher.h"

#include <utility>

#include <QApplication>

namespace {

bool inside(const QWidget* page, const QWidget* widget)
{
    return widget && (widget == page || page->isAncestorOf(widget));
}

}  // namespace

TPageEnterWatcher::TPageEnterWatcher(QWidget* window) : QObject(window), window_(window)
{
    connect(qApp, &QApplication::focusChanged, this, &TPageEnterWatcher::focusChanged);
}

void TPageEnterWatcher::watch(QWidget* page, std::function<void()> onEnter)
{
    pages_.append(Page{page, std::move(onEnter)});
}

void TPageEnterWatcher::focusChanged(QWidget*, QWidget* now)
{
    if (!now || now->window() != window_)
        return;
    const QPointer<QWidget> previous = last_;
    last_ = now;
    for (const Page& entry : pages_) {
        if (inside(entry.page, now) && !inside(entry.page, previous)) {
            entry.onEnter();
            return;
        }
    }
}
