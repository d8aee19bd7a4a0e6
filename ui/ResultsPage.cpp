#include "ui/ResultsPage.h"

#include <algorithm>
#include <stdexcept>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "results/CsvExport.h"
#include "results/ExportFile.h"
#include "results/JsonExport.h"
#include "results/ResultsLocation.h"
#include "results/ResultsStore.h"
#include "results/RunComparison.h"
#include "ui/RoundAxis.h"

namespace {

const QString All = QStringLiteral("Vše");

enum Column {
    IdColumn,
    StartedColumn,
    KindColumn,
    SourceColumn,
    ScaleColumn,
    ClientsColumn,
    IsolationColumn,
    HeadlineColumn,
    ColumnCount
};

// Sorts by the number behind the text when there is one.
class TSortItem : public QTableWidgetItem {
public:
    TSortItem(const QString& text, std::optional<double> number) : QTableWidgetItem(text)
    {
        if (number)
            setData(Qt::UserRole, *number);
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant mine = data(Qt::UserRole), theirs = other.data(Qt::UserRole);
        if (mine.isValid() && theirs.isValid())
            return mine.toDouble() < theirs.toDouble();
        if (mine.isValid() != theirs.isValid())
            return theirs.isValid();
        return QTableWidgetItem::operator<(other);
    }
};

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

void fillChoices(QComboBox* box, const QStringList& values)
{
    const QString current = box->currentText();
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(All);
    box->addItems(values);
    box->setCurrentIndex(std::max(0, box->findText(current)));
}

}  // namespace

TResultsPage::TResultsPage(std::string resultsFile, QWidget* parent)
    : QWidget(parent), resultsFile_(std::move(resultsFile))
{
    setObjectName(QStringLiteral("Results"));
    CBKind = new QComboBox(this);
    CBKind->setObjectName(QStringLiteral("CBKind"));
    CBProvider = new QComboBox(this);
    CBProvider->setObjectName(QStringLiteral("CBProvider"));
    BtnDelete = new QPushButton(QStringLiteral("Smazat"), this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnExport = new QPushButton(QStringLiteral("Exportovat..."), this);
    BtnExport->setObjectName(QStringLiteral("BtnExport"));
    LblStatus = new QLabel(this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setWordWrap(true);

    TWRuns = new QTableWidget(0, ColumnCount, this);
    TWRuns->setObjectName(QStringLiteral("TWRuns"));
    TWRuns->setHorizontalHeaderLabels(
        {QStringLiteral("Číslo"), QStringLiteral("Začátek"), QStringLiteral("Druh"),
         QStringLiteral("Poskytovatel a stroj"), QStringLiteral("Měřítko"),
         QStringLiteral("Klienti"), QStringLiteral("Izolace"), QStringLiteral("Výsledek")});
    TWRuns->setSelectionBehavior(QAbstractItemView::SelectRows);
    TWRuns->setSelectionMode(QAbstractItemView::MultiSelection);
    TWRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TWRuns->setSortingEnabled(true);
    TWRuns->verticalHeader()->hide();
    // Whole texts: a column is as wide as its widest cell, a row one line high.
    TWRuns->setWordWrap(false);
    TWRuns->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TWRuns->horizontalHeader()->setStretchLastSection(true);

    TWCompare = new QTableWidget(this);
    TWCompare->setObjectName(QStringLiteral("TWCompare"));
    TWCompare->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TWCompare->setWordWrap(false);
    TWCompare->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    ChCompare = new QChart;
    ChCompare->setObjectName(QStringLiteral("ChCompare"));
    auto* chartView = new QChartView(ChCompare, this);
    chartView->setObjectName(QStringLiteral("ChvCompare"));
    // Room for the axes' numbers and titles and a legend line per run.
    chartView->setMinimumSize(400, 240);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Druh:"), this));
    filters->addWidget(CBKind);
    filters->addWidget(new QLabel(QStringLiteral("Poskytovatel:"), this));
    filters->addWidget(CBProvider);
    filters->addStretch(1);
    filters->addWidget(BtnDelete);
    filters->addWidget(BtnExport);

    auto* comparison = new QSplitter(Qt::Horizontal, this);
    comparison->addWidget(TWCompare);
    comparison->addWidget(chartView);
    comparison->setStretchFactor(0, 1);
    comparison->setStretchFactor(1, 1);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(TWRuns);
    splitter->addWidget(comparison);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(LblStatus);
    layout->addWidget(splitter, 1);

    connect(CBKind, &QComboBox::currentIndexChanged, this, [this] { fillRuns(); });
    connect(CBProvider, &QComboBox::currentIndexChanged, this, [this] { fillRuns(); });
    connect(TWRuns->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TResultsPage::selectionChanged);
    connect(BtnDelete, &QPushButton::clicked, this, &TResultsPage::deleteChosen);
    connect(BtnExport, &QPushButton::clicked, this, &TResultsPage::BtnExportClick);
    if (!resultsFile_.empty())
        refresh();
}

void TResultsPage::setResultsFile(std::string resultsFile)
{
    resultsFile_ = std::move(resultsFile);
    refresh();
}

void TResultsPage::refresh()
{
    runs_.clear();
    LblStatus->clear();
    try {
        if (resultsFile_.empty())
            throw std::runtime_error(noResultsFolder);
        TResultsStore store(resultsFile_, TResultsAccess::Read);
        runs_ = store.read(store.lastIds(0));
    } catch (const std::exception& e) {
        LblStatus->setText(text(e.what()));
    }
    QStringList kinds, providers;
    for (const TRunRecord& run : runs_) {
        if (!kinds.contains(text(run.kind)))
            kinds << text(run.kind);
        if (!providers.contains(text(run.origin.provider)))
            providers << text(run.origin.provider);
    }
    fillChoices(CBKind, kinds);
    fillChoices(CBProvider, providers);
    fillRuns();
}

void TResultsPage::fillRuns()
{
    const QSignalBlocker blocker(TWRuns->selectionModel());
    TWRuns->setSortingEnabled(false);
    TWRuns->clearSelection();
    TWRuns->setRowCount(0);
    for (const TRunRecord& run : runs_) {
        if ((CBKind->currentIndex() > 0 && CBKind->currentText() != text(run.kind)) ||
            (CBProvider->currentIndex() > 0 &&
             CBProvider->currentText() != text(run.origin.provider)))
            continue;
        const int row = TWRuns->rowCount();
        TWRuns->insertRow(row);
        const auto put = [&](int column, const std::string& value,
                             std::optional<double> number = std::nullopt) {
            TWRuns->setItem(row, column, new TSortItem(text(value), number));
        };
        put(IdColumn, std::to_string(run.id), double(run.id));
        put(StartedColumn, run.origin.started);
        put(KindColumn, run.kind);
        put(SourceColumn, run.origin.provider +
                              (run.origin.engine.empty()
                                   ? std::string()
                                   : " / " + run.origin.engine + " " + run.origin.engineVersion));
        put(ScaleColumn, std::to_string(run.origin.scale), double(run.origin.scale));
        put(ClientsColumn, run.load ? std::to_string(run.load->clients) : std::string(),
            run.load ? std::optional(double(run.load->clients)) : std::nullopt);
        put(IsolationColumn, run.load ? run.load->isolation : std::string());
        put(HeadlineColumn, headlineText(run), headlineFigure(run));
    }
    TWRuns->setSortingEnabled(true);
    // Runs still listed stay chosen, in their order.
    std::vector<std::int64_t> chosen;
    for (const std::int64_t id : chosen_) {
        for (int row = 0; row < TWRuns->rowCount(); ++row) {
            if (TWRuns->item(row, IdColumn)->data(Qt::UserRole).toLongLong() == id) {
                TWRuns->selectRow(row);
                chosen.push_back(id);
            }
        }
    }
    chosen_ = chosen;
    showComparison();
}

void TResultsPage::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    const auto idOf = [this](const QModelIndex& index) {
        return TWRuns->item(index.row(), IdColumn)->data(Qt::UserRole).toLongLong();
    };
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == IdColumn)
            std::erase(chosen_, idOf(index));
    for (const QModelIndex& index : selected.indexes())
        if (index.column() == IdColumn &&
            std::find(chosen_.begin(), chosen_.end(), idOf(index)) == chosen_.end())
            chosen_.push_back(idOf(index));
    showComparison();
}

void TResultsPage::showComparison()
{
    std::vector<TRunRecord> chosen;
    for (const std::int64_t id : chosen_)
        for (const TRunRecord& run : runs_)
            if (run.id == id)
                chosen.push_back(run);
    BtnDelete->setEnabled(!chosen.empty());
    BtnExport->setEnabled(!chosen.empty());

    TWCompare->clear();
    ChCompare->removeAllSeries();
    for (QAbstractAxis* axis : ChCompare->axes()) {
        ChCompare->removeAxis(axis);  // gives the axis back to its caller
        delete axis;
    }
    if (chosen.size() < 2) {
        TWCompare->setRowCount(0);
        TWCompare->setColumnCount(0);
        return;
    }
    const std::vector<TComparisonRow> rows = compareRuns(chosen);
    TWCompare->setRowCount(static_cast<int>(rows.size()));
    TWCompare->setColumnCount(static_cast<int>(chosen.size()));
    QStringList heads, labels;
    for (const TRunRecord& run : chosen)
        heads << QStringLiteral("#%1").arg(run.id);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        labels << text(rows[r].label);
        for (std::size_t c = 0; c < rows[r].values.size(); ++c) {
            QString cell = text(rows[r].values[c]);
            if (c > 0 && rows[r].ratios[c])
                cell += QStringLiteral(" (×%1)").arg(*rows[r].ratios[c], 0, 'f', 3);
            TWCompare->setItem(static_cast<int>(r), static_cast<int>(c),
                               new QTableWidgetItem(cell));
        }
    }
    TWCompare->setHorizontalHeaderLabels(heads);
    TWCompare->setVerticalHeaderLabels(labels);

    auto* time = new QValueAxis;
    time->setTitleText(QStringLiteral("Čas (s)"));
    auto* tps = new QValueAxis;
    tps->setTitleText(QStringLiteral("Výkon (tps)"));
    auto* latency = new QValueAxis;
    latency->setTitleText(QStringLiteral("Latence (ms)"));
    ChCompare->addAxis(time, Qt::AlignBottom);
    ChCompare->addAxis(tps, Qt::AlignLeft);
    ChCompare->addAxis(latency, Qt::AlignRight);
    double maxSecond = 1, maxTps = 1, maxLatency = 1;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const TRunRecord& run = chosen[i];
        if (!run.load)
            continue;
        const QColor colour = QColor::fromHsv(static_cast<int>(i * 360 / chosen.size()), 200, 200);
        auto* tpsSeries = new QLineSeries;
        tpsSeries->setName(QStringLiteral("#%1 tps").arg(run.id));
        auto* latencySeries = new QLineSeries;
        latencySeries->setName(QStringLiteral("#%1 latence 95 %").arg(run.id));
        for (const TSeriesPoint& point : run.load->series) {
            tpsSeries->append(point.second, point.tps);
            latencySeries->append(point.second, point.latencyP95);
            maxSecond = std::max(maxSecond, point.second);
            maxTps = std::max(maxTps, point.tps);
            maxLatency = std::max(maxLatency, point.latencyP95);
        }
        tpsSeries->setPen(QPen(colour, 2));
        latencySeries->setPen(QPen(colour, 2, Qt::DashLine));
        for (QLineSeries* series : {tpsSeries, latencySeries}) {
            ChCompare->addSeries(series);
            series->attachAxis(time);
        }
        tpsSeries->attachAxis(tps);
        latencySeries->attachAxis(latency);
    }
    applyRoundAxis(time, roundAxis(maxSecond, 5, true));
    applyRoundAxis(tps, roundAxis(maxTps));
    applyRoundAxis(latency, roundAxis(maxLatency));
}

void TResultsPage::deleteChosen()
{
    try {
        TResultsStore(resultsFile_, TResultsAccess::Write).remove(chosen_);
    } catch (const std::exception& e) {
        LblStatus->setText(text(e.what()));
        return;
    }
    chosen_.clear();
    refresh();
}

bool TResultsPage::exportChosen(const QString& fileName)
{
    std::vector<TRunRecord> chosen;
    for (const std::int64_t id : chosen_)
        for (const TRunRecord& run : runs_)
            if (run.id == id)
                chosen.push_back(run);
    const std::string name = fileName.toStdString();
    const bool json = fileName.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    try {
        if (json)
            writeExportFiles({{name, [&](std::ostream& out) { writeRunsJson(chosen, out); }}},
                             resultsFile_);
        else
            writeExportFiles(
                {{name, [&](std::ostream& out) { writeRunsCsv(chosen, out); }},
                 {seriesFileName(name), [&](std::ostream& out) { writeSeriesCsv(chosen, out); }}},
                resultsFile_);
    } catch (const std::exception& e) {
        LblStatus->setText(text(e.what()));
        return false;
    }
    LblStatus->clear();
    return true;
}

void TResultsPage::BtnExportClick()
{
    const QString fileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export výsledků"), QString(),
                                     QStringLiteral("CSV (*.csv);;JSON (*.json)"));
    if (!fileName.isEmpty())
        exportChosen(fileName);
}
