#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWindow>

struct _XDisplay;

// A test's own connection to the X server of DISPLAY, to see and do what a
// user would. Xlib's headers stay in the .cpp: their macros break moc.
class TXDisplay {
public:
    TXDisplay();
    ~TXDisplay();
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // The title as window managers and task bars read it (_NET_WM_NAME).
    QString title(WId window) const;

    // The smallest size the window asks a window manager to keep it at
    // (WM_NORMAL_HINTS); an empty size when it asks for none.
    QSize minimumSize(WId window) const;

    // One notch of the wheel towards the user (X button 5) with the pointer at a
    // point of the screen, through the server's own input path (XTEST).
    void wheelDown(QPoint screen);

private:
    _XDisplay* display_;
};
