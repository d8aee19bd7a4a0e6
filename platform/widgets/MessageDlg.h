#pragma once

#include <functional>

#include <QString>

class QWidget;

enum class TMsgDlgType { mtInformation, mtError };

// Every modal box of the program passes through here: a box with one OK
// button, titled after its type ("Information" or "Error") and showing the
// type's icon. Tests install a handler of their own so that no test waits on a
// window; an empty handler brings the real box back.
using TMessageBoxHandler =
    std::function<void(QWidget* parent, TMsgDlgType type, const QString& text)>;

void SetMessageBoxHandler(TMessageBoxHandler handler);
void MessageDlg(const QString& text, TMsgDlgType type, QWidget* parent = nullptr);

// Makes MessageDlg the error box of the layers below the window (SetErrorBox),
// so that a communicator's showErrors reaches the user through this seam too.
void installErrorBox();
