#include "tests/ui/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

TXDisplay::TXDisplay() : display_(XOpenDisplay(nullptr)) {}

TXDisplay::~TXDisplay()
{
    if (display_)
        XCloseDisplay(display_);
}

QString TXDisplay::title(WId window) const
{
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, static_cast<Window>(window), name, 0, 1024, False, utf8, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr)
        return QStringLiteral("<no title>");
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    XFree(data);
    return text;
}

QSize TXDisplay::minimumSize(WId window) const
{
    XSizeHints hints{};
    long supplied = 0;
    XSync(display_, False);
    if (!XGetWMNormalHints(display_, static_cast<Window>(window), &hints, &supplied) ||
        !(hints.flags & PMinSize))
        return {};
    return {hints.min_width, hints.min_height};
}

void TXDisplay::wheelDown(QPoint screen)
{
    XTestFakeMotionEvent(display_, -1, screen.x(), screen.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 5, True, CurrentTime);
    XTestFakeButtonEvent(display_, 5, False, CurrentTime);
    XFlush(display_);
}
