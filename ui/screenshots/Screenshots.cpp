// Draws every page of the window's page table, as a user sees it after
// generating the test data on the embedded database, into PNG files for the
// documentation, under the font the window's tests measure their texts in.
// Run it in a folder that holds the database and Options.ini, as the run
// script leaves them: zeltrin-screenshots <output folder>.

#include <cstdio>
#include <exception>
#include <functional>
#include <map>

#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "platform/widgets/Application.h"
#include "platform/widgets/CzechLanguage.h"
#include "platform/widgets/DataLinkDialog.h"
#include "platform/widgets/DebianFont.h"
#include "platform/widgets/MessageDlg.h"
#include "ui/Fo_Main.h"
#include "ui/IsolationPage.h"
#include "ui/LoadTestPage.h"
#include "ui/ResultsPage.h"

namespace {

class TShownMain : public TFoMain {
public:
    Ui::FoMainAncestor& ui() { return *this; }
    TLoadTestPage* loadPage() { return LoadTest; }
    TIsolationPage* isolationPage() { return IsolationTest; }
    TResultsPage* resultsPage() { return Results; }
};

void click(TShownMain& window, int item)
{
    TNavigationBar* bar = window.ui().InBMain;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(item).center());
    QTest::qWait(50);
}

// The pictures the README shows under these names; a page without a name
// here is drawn as page-<its name without "TS", in lower case>.png.
QString fileName(const QWidget* page)
{
    static const std::map<QString, QString> named = {
        {QStringLiteral("TSMain"), QStringLiteral("data-source")},
        {QStringLiteral("TSData"), QStringLiteral("data")},
        {QStringLiteral("TSRecordLock"), QStringLiteral("conflict-test")},
        {QStringLiteral("TSInfo"), QStringLiteral("info")},
        {QStringLiteral("TSIsolationTest"), QStringLiteral("isolation-test")},
        {QStringLiteral("TSLoadTest"), QStringLiteral("load-test")},
        {QStringLiteral("TSResults"), QStringLiteral("results")},
        {QStringLiteral("TSAbout"), QStringLiteral("about")},
    };
    const QString name = page->objectName();
    const auto found = named.find(name);
    const QString shown = found != named.end()
                              ? found->second
                              : name.mid(name.startsWith(QStringLiteral("TS")) ? 2 : 0).toLower();
    return QStringLiteral("page-%1.png").arg(shown);
}

// What the user does on a page before it is drawn, by the page's name; false
// when it could not be done.
std::map<QString, std::function<bool(TShownMain&)>> actions()
{
    return {
        {QStringLiteral("TSData"),
         [](TShownMain& window) {
             Ui::FoMainAncestor& ui = window.ui();
             if (ui.BtnClearData->isEnabled())
                 QTest::mouseClick(ui.BtnClearData, Qt::LeftButton);
             QTest::mouseClick(ui.BtnGenData, Qt::LeftButton);
             ui.TCTables->tabBar()->setCurrentIndex(AccountsTable);
             return true;
         }},
        {QStringLiteral("TSRecordLock"),
         [](TShownMain& window) {
             QTest::mouseClick(window.ui().BtnStartCR, Qt::LeftButton);
             return true;
         }},
        // Two runs, so that the results page has two loads to compare.
        {QStringLiteral("TSLoadTest"),
         [](TShownMain& window) {
             TLoadTestPage* load = window.loadPage();
             for (const int clients : {2, 4}) {
                 load->SEClients->setValue(clients);
                 load->SEDuration->setValue(clients == 2 ? 5 : 10);
                 QTest::mouseClick(load->BtnStartLoad, Qt::LeftButton);
                 if (!QTest::qWaitFor([load] { return !load->running(); }, 120000))
                     return false;
             }
             return true;
         }},
        {QStringLiteral("TSIsolationTest"),
         [](TShownMain& window) {
             TIsolationPage* isolation = window.isolationPage();
             QTest::mouseClick(isolation->BtnStartIsolation, Qt::LeftButton);
             if (!QTest::qWaitFor([isolation] { return !isolation->running(); }, 120000))
                 return false;
             QTest::qWait(50);
             // The lost update (P4) at the second level.
             isolation->TwIsolation->setCurrentCell(7, 1);
             return isolation->TwIsolation->rowCount() > 0;
         }},
        // The load runs this session recorded, side by side.
        {QStringLiteral("TSResults"),
         [](TShownMain& window) {
             TResultsPage* results = window.resultsPage();
             results->CBKind->setCurrentText(QStringLiteral("zátěžový test"));
             results->TWRuns->selectAll();
             return results->TWRuns->rowCount() > 1;
         }},
    };
}

bool save(TShownMain& window, const QDir& folder, const QString& name)
{
    QTest::qWait(50);
    const QString file = folder.filePath(name);
    if (window.grab().save(file)) {
        std::printf("%s\n", qPrintable(file));
        return true;
    }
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
    try {
        useDebianFont();
        installCzechLanguage();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    SetMessageBoxHandler([](QWidget*, TMsgDlgType, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    TShownMain window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;

    // The first page last: entering it drops the connection the others show.
    const auto act = actions();
    const int items = window.ui().InBMain->itemCount();
    bool saved = true;
    for (int step = 1; step <= items; ++step) {
        const int item = step % items;
        click(window, item);
        QWidget* page = window.ui().PCMain->currentWidget();
        if (const auto action = act.find(page->objectName());
            action != act.end() && !action->second(window)) {
            std::fprintf(stderr, "%s: the page's action did not end\n",
                         qPrintable(page->objectName()));
            saved = false;
        }
        saved = save(window, folder, fileName(page)) && saved;
    }

    // The data-link dialog of PostgreSQL with its advanced part open.
    TDataLinkDialog dialog("Provider=PostgreSQL;Data Source=db.example.com;Initial Catalog=bank",
                           &window);
    dialog.show();
    if (auto* advanced = dialog.findChild<QToolButton*>(QStringLiteral("BtnAdvanced")))
        advanced->setChecked(true);
    QTest::qWait(50);
    const QString file = folder.filePath(QStringLiteral("dialog-data-link.png"));
    if (!dialog.grab().save(file)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
        saved = false;
    } else {
        std::printf("%s\n", qPrintable(file));
    }
    return saved ? 0 : 1;
}
