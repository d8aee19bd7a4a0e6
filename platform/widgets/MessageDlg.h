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

// A question before something that cannot be undone: a box titled "Potvrzení"
// with Yes and No, No the default. True when the user answers Yes. Tests
// answer it through a handler of their own, as they do the boxes above.
using TConfirmHandler = std::function<bool(QWidget* parent, const QString& text)>;

void SetConfirmHandler(TConfirmHandler handler);
bool ConfirmDlg(const QString& text, QWidget* parent = nullptr);
