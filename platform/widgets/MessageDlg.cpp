#include "platform/widgets/MessageDlg.h"

#include <utility>

#include <QMessageBox>

namespace {

TMessageBoxHandler& handler()
{
    static TMessageBoxHandler installed;
    return installed;
}

void showBox(QWidget* parent, TMsgDlgType type, const QString& text)
{
    const bool error = type == TMsgDlgType::mtError;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                    error ? QStringLiteral("Error") : QStringLiteral("Information"), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

TConfirmHandler& confirmHandler()
{
    static TConfirmHandler installed;
    return installed;
}

}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler installed)
{
    handler() = std::move(installed);
}

void MessageDlg(const QString& text, TMsgDlgType type, QWidget* parent)
{
    if (handler())
        handler()(parent, type, text);
    else
        showBox(parent, type, text);
}

void SetConfirmHandler(TConfirmHandler installed)
{
    confirmHandler() = std::move(installed);
}

bool ConfirmDlg(const QString& text, QWidget* parent)
{
    if (confirmHandler())
        return confirmHandler()(parent, text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Potvrzení"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
