#include "platform/widgets/HourGlass.h"

#include <QCursor>
#include <QGuiApplication>

THourGlass::THourGlass()
{
    // One screen cursor, not a stack: an hourglass already shown stays the only one.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

THourGlass::~THourGlass()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}
