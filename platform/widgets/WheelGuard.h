#pragma once

#include <QObject>

class QWidget;

// Keeps a wheel turn from changing a control that does not have the keyboard
// focus: a combo box would otherwise pick another item for a pointer that only
// passes over it. A click or Tab gives the control the focus, and then the
// wheel works as usual.
class TWheelGuard : public QObject {
    Q_OBJECT
public:
    // Guards the control for its lifetime; the wheel no longer gives it the focus.
    static void install(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TWheelGuard(QWidget* control);
};
