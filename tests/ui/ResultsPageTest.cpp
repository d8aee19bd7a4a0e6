#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "results/ResultsDatabase.h"
#include "results/ResultsStore.h"
#include "ui/ResultsPage.h"

namespace {

namespace fs = std::filesystem;

TRunRecord loadRun(const char* provider, unsigned clients, double tps, double p95)
{
    TRunRecord run;
    run.kind = "load";
    run.origin.started = "2026-12-16T10:00:00Z";
    run.origin.provider = provider;
    run.origin.engine = provider;
    run.origin.scale = 1;
    run.durations = {{"Zátěžový test", 3.0}};
    run.measuredLine = 0;
    TLoadRecord load;
    load.clients = clients;
    load.isolation = "read-committed";
    load.tps = tps;
    load.latencyP95 = p95;
    for (int second = 1; second <= 3; ++second)
        load.series.push_back({double(second), tps + second, p95 / 2, p95, p95 * 2, 0, 0});
    run.load = load;
    return run;
}

TRunRecord generateRun()
{
    TRunRecord run;
    run.kind = "generate";
    run.origin.provider = "SQLite";
    run.durations = {{"Generování zkušebních dat", 1.5}};
    run.measuredLine = 0;
    return run;
}

std::string contents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::int64_t> ids(QTableWidget* table)
{
    std::vector<std::int64_t> list;
    for (int row = 0; row < table->rowCount(); ++row)
        list.push_back(table->item(row, 0)->text().toLongLong());
    return list;
}

}  // namespace

class ResultsPageTest : public QObject {
    Q_OBJECT

    fs::path folder;
    std::string file;

private slots:
    void init()
    {
        folder = fs::temp_directory_path() / ("zeltrin-results-page-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = (folder / "results.db").string();
        TResultsStore store(file, TResultsAccess::Write);
        store.record(loadRun("SQLite", 4, 1000, 2.0));
        store.record(generateRun());
        store.record(loadRun("PostgreSQL", 16, 2500, 1.0));
    }
    void cleanup() { fs::remove_all(folder); }

    // Two recorded load runs chosen: their figures side by side with the ratio
    // to the first chosen, their series in one chart, each run in its colour.
    void twoLoadRunsAreComparedSideBySide()
    {
        TResultsPage page(file, nullptr);
        page.resize(1000, 700);
        page.show();
        QCOMPARE(page.TWRuns->rowCount(), 3);
        QVERIFY(page.LblStatus->text().isEmpty());
        // Chosen in this order: the PostgreSQL run first.
        page.TWRuns->sortByColumn(0, Qt::AscendingOrder);
        page.TWRuns->selectRow(2);
        page.TWRuns->selectRow(0);
        QCOMPARE(page.chosen(), (std::vector<std::int64_t>{3, 1}));
        QCOMPARE(page.TWCompare->columnCount(), 2);
        QCOMPARE(page.TWCompare->horizontalHeaderItem(0)->text(), QStringLiteral("#3"));
        int tpsRow = -1;
        for (int row = 0; row < page.TWCompare->rowCount(); ++row)
            if (page.TWCompare->verticalHeaderItem(row)->text() ==
                QStringLiteral("Transakce za sekundu"))
                tpsRow = row;
        QVERIFY(tpsRow >= 0);
        QCOMPARE(page.TWCompare->item(tpsRow, 0)->text(), QStringLiteral("2500.0"));
        QCOMPARE(page.TWCompare->item(tpsRow, 1)->text(), QStringLiteral("1000.0 (×0.400)"));

        const QList<QAbstractSeries*> series = page.ChCompare->series();
        QCOMPARE(series.size(), 4);
        QStringList names;
        for (QAbstractSeries* s : series)
            names << s->name();
        QCOMPARE(names, (QStringList{"#3 tps", "#3 latence 95 %", "#1 tps", "#1 latence 95 %"}));
        const auto* first = static_cast<QLineSeries*>(series[0]);
        const auto* second = static_cast<QLineSeries*>(series[2]);
        QCOMPARE(first->count(), 3);
        QCOMPARE(first->at(2).y(), 2503.0);
        QVERIFY(first->pen().color() != second->pen().color());
        QCOMPARE(static_cast<QLineSeries*>(series[1])->pen().color(), first->pen().color());
        QCOMPARE(page.ChCompare->legend()->markers().size(), 4);

        // One run left chosen compares nothing.
        page.TWRuns->selectRow(2);
        QCOMPARE(page.chosen(), (std::vector<std::int64_t>{1}));
        QCOMPARE(page.TWCompare->columnCount(), 0);
        QCOMPARE(page.ChCompare->series().size(), 0);
    }

    void runsAreFilteredAndSortedByAnyColumn()
    {
        TResultsPage page(file, nullptr);
        page.TWRuns->sortByColumn(0, Qt::AscendingOrder);
        page.CBKind->setCurrentText(QStringLiteral("load"));
        QCOMPARE(ids(page.TWRuns), (std::vector<std::int64_t>{1, 3}));
        page.CBProvider->setCurrentText(QStringLiteral("PostgreSQL"));
        QCOMPARE(ids(page.TWRuns), (std::vector<std::int64_t>{3}));
        page.CBKind->setCurrentIndex(0);
        page.CBProvider->setCurrentIndex(0);
        // The clients column sorts as numbers: 16 after 4; runs without clients first.
        page.TWRuns->sortByColumn(5, Qt::AscendingOrder);
        QCOMPARE(ids(page.TWRuns), (std::vector<std::int64_t>{2, 1, 3}));
        page.TWRuns->sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(page.TWRuns->item(2, 2)->text(), QStringLiteral("generate"));
    }

    void chosenRunsAreDeletedAndExported()
    {
        TResultsPage page(file, nullptr);
        page.TWRuns->sortByColumn(0, Qt::AscendingOrder);
        page.TWRuns->selectRow(0);
        page.TWRuns->selectRow(2);
        const QString json = QString::fromStdString((folder / "chosen.json").string());
        QVERIFY(page.exportChosen(json));
        std::ifstream in(json.toStdString());
        const std::string exported{std::istreambuf_iterator<char>(in), {}};
        QVERIFY(exported.find("\"runs\"") != std::string::npos);
        QVERIFY(exported.find("\"PostgreSQL\"") != std::string::npos);
        QVERIFY(exported.find("\"generate\"") == std::string::npos);
        const QString csv = QString::fromStdString((folder / "chosen.csv").string());
        QVERIFY(page.exportChosen(csv));
        QVERIFY(fs::exists(folder / "chosen-series.csv"));
        // Never onto the results file itself.
        const std::string before = contents(file);
        QVERIFY(!page.exportChosen(QString::fromStdString(file)));
        QVERIFY(page.LblStatus->text().contains(QStringLiteral("soubor výsledků")));
        QCOMPARE(contents(file), before);

        page.deleteChosen();
        QCOMPARE(ids(page.TWRuns), (std::vector<std::int64_t>{2}));
        QCOMPARE(TResultsStore(file, TResultsAccess::Read).lastIds(0),
                 (std::vector<std::int64_t>{2}));
        QVERIFY(!page.BtnDelete->isEnabled());
    }

    // A text file, and a results file whose version lies before the known
    // ones (which once made the page read past the table of migrations).
    void aForeignFileShowsItsErrorAndStaysUntouched()
    {
        const std::string foreign = (folder / "notes.txt").string();
        std::ofstream(foreign) << "my notes\n";
        TResultsDatabase(file, TResultsAccess::Write).execute("PRAGMA user_version = -1000");
        for (const std::string& name : {foreign, file}) {
            const std::string before = contents(name);
            TResultsPage page(name, nullptr);
            QCOMPARE(page.TWRuns->rowCount(), 0);
            QVERIFY2(page.LblStatus->text().contains(QStringLiteral("není databáze výsledků")),
                     qPrintable(page.LblStatus->text()));
            QCOMPARE(contents(name), before);
        }
    }
};

QTEST_MAIN(ResultsPageTest)
#include "ResultsPageTest.moc"
