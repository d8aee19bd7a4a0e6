#include <exception>

#include "platform/sysutils/CoreDumps.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/CzechLanguage.h"
#include "platform/widgets/MessageDlg.h"
#include "ui/ErrorBoxInstaller.h"
#include "ui/Fo_Main.h"

// The program takes no arguments and ends with 0 in every case: an exception
// that escapes the window is shown before it ends.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    // Without the translation Qt's few texts stay English; nothing else depends on it.
    installCzechLanguage();
    try {
        forbidCoreDumps();
        installErrorBox();
        TFoMain FoMain;
        FoMain.show();
        TApplication::exec();
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
    } catch (...) {
        TApplication::ShowException();
    }
    return 0;
}
