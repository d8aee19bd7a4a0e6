// Draws the six pages of the window, as a user sees them after generating the
// test data on the embedded database, into PNG files for the documentation.
// Run it in a folder that holds the database and Options.ini, as the run
// script leaves them: zeltrin-screenshots <output folder>.

#include <cstdio>

#include <QDir>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include "platform/widgets/Application.h"
#include "platform/widgets/MessageDlg.h"
#include "ui/Fo_Main.h"
#include "ui/LoadTestPage.h"

namespace {

class TShownMain : public TFoMain {
public:
    Ui::FoMainAncestor& ui() { return *this; }
    TLoadTestPage* loadPage() { return LoadTest; }
};

void click(TShownMain& window, int item)
{
    TNavigationBar* bar = window.ui().InBMain;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(item).center());
    QTest::qWait(50);
}

bool save(TShownMain& window, const QDir& folder, const QString& name)
{
    const QString file = folder.filePath(name);
    if (window.grab().save(file))
        return true;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeltrin-screenshots <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    SetMessageBoxHandler([](QWidget*, TMsgDlgType, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    TShownMain window;
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;

    click(window, 1);
    Ui::FoMainAncestor& ui = window.ui();
    if (ui.BtnClearData->isEnabled())
        QTest::mouseClick(ui.BtnClearData, Qt::LeftButton);
    QTest::mouseClick(ui.BtnGenData, Qt::LeftButton);
    ui.TCTables->tabBar()->setCurrentIndex(AccountsTable);
    QTest::qWait(50);
    bool saved = save(window, folder, QStringLiteral("page-data.png"));

    click(window, 2);
    QTest::mouseClick(ui.BtnStartCR, Qt::LeftButton);
    saved = save(window, folder, QStringLiteral("page-conflict-test.png")) && saved;
    click(window, 3);
    saved = save(window, folder, QStringLiteral("page-info.png")) && saved;
    click(window, 4);
    TLoadTestPage* load = window.loadPage();
    load->SEClients->setValue(4);
    load->SEDuration->setValue(10);
    QTest::mouseClick(load->BtnStartLoad, Qt::LeftButton);
    QTest::qWaitFor([load] { return !load->running(); }, 120000);
    saved = save(window, folder, QStringLiteral("page-load-test.png")) && saved;
    click(window, 5);
    saved = save(window, folder, QStringLiteral("page-about.png")) && saved;
    click(window, 0);
    saved = save(window, folder, QStringLiteral("page-data-source.png")) && saved;
    return saved ? 0 : 1;
}
