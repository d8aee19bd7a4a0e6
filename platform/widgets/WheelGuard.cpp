#include "platform/widgets/WheelGuard.h"

#include <QEvent>
#include <QWidget>

TWheelGuard::TWheelGuard(QWidget* control) : QObject(control) {}

void TWheelGuard::install(QWidget* control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new TWheelGuard(control));
}

bool TWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const auto* control = static_cast<QWidget*>(watched);
    return !control->hasFocus();
}
