#include "ui/ErrorBoxInstaller.h"

#include <QApplication>

#include "framework/ErrorBox.h"
#include "platform/widgets/MessageDlg.h"

void installErrorBox()
{
    SetErrorBox([](const std::string& message) {
        MessageDlg(QString::fromStdString(message), TMsgDlgType::mtError,
                   QApplication::activeWindow());
    });
}
