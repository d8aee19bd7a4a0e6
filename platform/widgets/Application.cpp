#include "platform/widgets/Application.h"

#include "platform/widgets/MessageDlg.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException();
    }
    return false;
}

void TApplication::ShowException(const std::exception& error)
{
    MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, activeWindow());
}

void TApplication::ShowException()
{
    MessageDlg(QString(), TMsgDlgType::mtError, activeWindow());
}
