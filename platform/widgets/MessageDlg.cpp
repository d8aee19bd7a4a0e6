#include "platform/widgets/MessageDlg.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>

#include "framework/ErrorBox.h"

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

void installErrorBox()
{
    SetErrorBox([](const std::string& message) {
        MessageDlg(QString::fromStdString(message), TMsgDlgType::mtError, QApplication::activeWindow());
    });
}
