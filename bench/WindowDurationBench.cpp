// The window's duration lines against the command line's on the same SQLite
// file: generating the test data, browsing the accounts and clearing the
// tables, at scale 1 and at a scale whose generation runs long enough for the
// window to paint its progress. Window and command line take turns for
// several rounds; the best line of each operation is printed with their ratio. The goal is the
// command line's figure within 10 % or 10 ms: the window times the work, not its own painting. The
// window runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another (an X server, say
// Xvfb's).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include "framework/Schema.h"
#include "framework/Texts.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MessageDlg.h"
#include "ui/Fo_Main.h"

namespace {

constexpr int rounds = 5;
constexpr std::uint32_t scales[] = {1, 10};

const char* const operations[] = {texts::OpGenerateData, texts::OpPrepareTable, texts::OpClearData};

// Milliseconds by operation name, from the last line of each operation.
using Durations = std::map<std::string, double>;

// A duration line reads "name: h:nn:ss:zzz".
Durations readDurations(const QString& log)
{
    Durations found;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
        if (colon < 0)
            continue;
        const QStringList parts = line.mid(colon + 2).split(QLatin1Char(':'));
        if (parts.size() != 4)
            continue;
        const double ms =
            ((parts[0].toDouble() * 60 + parts[1].toDouble()) * 60 + parts[2].toDouble()) * 1000 +
            parts[3].toDouble();
        found[line.left(colon).toStdString()] = ms;
    }
    return found;
}

void freshFile(const std::string& path)
{
    std::remove(path.c_str());
    std::ifstream file(ZELTRIN_SOURCE_DIR "/sql/sqlite/schema.sql");
    std::stringstream schema;
    schema << file.rdbuf();
    sqlite3* db = nullptr;
    const bool made =
        sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    if (!made)
        throw std::runtime_error(path + ": " + error);
}

class TBenchedMain : public TFoMain {
public:
    Ui::FoMainAncestor& ui() { return *this; }
};

// Generate, the accounts' tab, clear: as the user clicks them.
Durations windowRound()
{
    TBenchedMain window;
    window.show();
    // A page is entered when the focus moves into it, which needs the active window.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        throw std::runtime_error("the window was not shown");
    Ui::FoMainAncestor& ui = window.ui();
    QTest::mouseClick(ui.InBMain, Qt::LeftButton, {}, ui.InBMain->itemRect(1).center());
    if (!ui.BtnGenData->isEnabled())
        throw std::runtime_error("the window cannot generate: " +
                                 ui.MeOpDuration->toPlainText().toStdString());
    QTest::mouseClick(ui.BtnGenData, Qt::LeftButton);
    Durations durations = readDurations(ui.MeOpDuration->toPlainText());
    ui.TCTables->tabBar()->setCurrentIndex(AccountsTable);
    durations[texts::OpPrepareTable] =
        readDurations(ui.MeOpDuration->toPlainText())[texts::OpPrepareTable];
    QTest::mouseClick(ui.BtnClearData, Qt::LeftButton);
    durations[texts::OpClearData] =
        readDurations(ui.MeOpDuration->toPlainText())[texts::OpClearData];
    return durations;
}

Durations commandLineRound(const std::string& connection, std::uint32_t scale)
{
    QProcess cli;
    cli.start(QStringLiteral(ZELTRIN_CLI),
              {QStringLiteral("--no-results"), QStringLiteral("--connection"),
               QString::fromStdString(connection), QStringLiteral("--scale"),
               QString::number(scale), QStringLiteral("generate"), QStringLiteral("browse"),
               QStringLiteral("accounts"), QStringLiteral("clear")});
    if (!cli.waitForFinished(600000) || cli.exitStatus() != QProcess::NormalExit ||
        cli.exitCode() != 0)
        throw std::runtime_error("zeltrin-cli failed: " + cli.readAllStandardError().toStdString());
    return readDurations(QString::fromUtf8(cli.readAllStandardOutput()));
}

void keepBest(Durations& best, const Durations& round)
{
    for (const char* operation : operations) {
        const auto found = round.find(operation);
        if (found == round.end())
            throw std::runtime_error(std::string("no duration line for ") + operation);
        const auto kept = best.find(operation);
        if (kept == best.end() || found->second < kept->second)
            best[operation] = found->second;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    SetMessageBoxHandler([](QWidget*, TMsgDlgType type, const QString& text) {
        if (type == TMsgDlgType::mtError)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }
    const std::string database = folder.filePath(QStringLiteral("bank.db")).toStdString();
    const std::string connection = "Provider=SQLite;Data Source=\"" + database + "\"";
    try {
        freshFile(database);
        TIniFile options("Options.ini");
        options.WriteString("General", "Driver", "SQLite");
        options.WriteString("General", "ConnectionString", connection);
        // Both programs keep their runs, as users' do, in a results file of the bench's own.
        options.WriteString("General", "ResultsFile",
                            folder.filePath(QStringLiteral("results.db")).toStdString());
        bool met = true;
        for (const std::uint32_t scale : scales) {
            options.WriteString("General", "Scale", std::to_string(scale));
            Durations window;
            Durations commandLine;
            for (int round = 0; round < rounds; ++round) {
                if (round % 2 == 0) {
                    keepBest(window, windowRound());
                    keepBest(commandLine, commandLineRound(connection, scale));
                } else {
                    keepBest(commandLine, commandLineRound(connection, scale));
                    keepBest(window, windowRound());
                }
            }
            std::printf("duration lines on SQLite, scale %u, best of %d rounds (%s)\n", scale,
                        rounds, qPrintable(QGuiApplication::platformName()));
            for (const char* operation : operations) {
                const double shown = window[operation];
                const double printed = commandLine[operation];
                const bool close = shown <= printed * 1.1 || shown - printed <= 10;
                met = met && close;
                std::printf("%s\n  window %8.0f ms   command line %8.0f ms   ratio %5.2f "
                            "(goal: within 10 %% or 10 ms) %s\n",
                            operation, shown, printed, printed > 0 ? shown / printed : 0.0,
                            close ? "ok" : "OVER");
            }
        }
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
