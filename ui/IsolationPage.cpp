#include "ui/IsolationPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "isolation/IsolationReport.h"
#include "platform/widgets/Application.h"

namespace {

const QColor PreventedColor(0xc8, 0xe6, 0xc9);
const QColor OccursColor(0xf4, 0xc7, 0xc3);
const QColor UndecidedColor(0xe0, 0xe0, 0xe0);

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

}  // namespace

TIsolationPage::TIsolationPage(TLineSink& durationLog, TRunJournal& journal,
                               LayerFactory createLayer, QWidget* parent)
    : QWidget(parent), durationLog_(durationLog), journal_(journal),
      createLayer_(std::move(createLayer))
{
    setObjectName(QStringLiteral("IsolationTest"));
    LblIsolationDescr = new QLabel(this);
    LblIsolationDescr->setObjectName(QStringLiteral("LblIsolationDescr"));
    LblIsolationDescr->setText(QStringLiteral(
        "Tlačítkem Start se spustí test izolace transakcí: na každé úrovni izolace se nad "
        "pomocnou tabulkou odehrají známé souběhy dvou nebo tří transakcí, každá s vlastním "
        "připojením. Matice ukazuje, které anomálie na které úrovni nastávají (červeně) a jak "
        "jim databáze brání (zeleně): blokuje, hlásí chybu, nebo čte starší snímek dat. Po "
        "výběru buňky se zobrazí průběh jejího scénáře."));
    LblIsolationDescr->setWordWrap(true);
    LblIsolationDescr->setMinimumHeight(49);

    // The legend: each verdict on its cell's colour, then what it means.
    auto* legend = new QGridLayout;
    const struct {
        QColor colour;
        const char* verdict;
        const char* meaning;
    } verdicts[] = {
        {OccursColor, "nastává", "anomálie se projevila"},
        {PreventedColor, "blokuje", "databáze nechala transakci čekat"},
        {PreventedColor, "snímek", "transakce četla starší snímek dat"},
        {PreventedColor, "chyba", "databáze transakci odmítla (kód chyby a jeho význam)"},
    };
    for (int i = 0; i < 4; ++i) {
        auto* chip = new QLabel(QString::fromUtf8(verdicts[i].verdict), this);
        chip->setObjectName(QStringLiteral("LblLegend%1").arg(i));
        chip->setAutoFillBackground(true);
        QPalette palette = chip->palette();
        palette.setColor(QPalette::Window, verdicts[i].colour);
        chip->setPalette(palette);
        chip->setMargin(2);
        legend->addWidget(chip, i / 2, (i % 2) * 2);
        legend->addWidget(new QLabel(QString::fromUtf8(verdicts[i].meaning), this), i / 2,
                          (i % 2) * 2 + 1);
    }
    legend->setColumnStretch(1, 1);
    legend->setColumnStretch(3, 1);

    LblIsolationNote = new QLabel(this);
    LblIsolationNote->setObjectName(QStringLiteral("LblIsolationNote"));
    LblIsolationNote->setWordWrap(true);
    LblIsolationNote->hide();

    BtnStartIsolation = new QPushButton(QStringLiteral("Start"), this);
    BtnStartIsolation->setObjectName(QStringLiteral("BtnStartIsolation"));
    BtnStopIsolation = new QPushButton(QStringLiteral("Stop"), this);
    BtnStopIsolation->setObjectName(QStringLiteral("BtnStopIsolation"));
    BtnStopIsolation->setEnabled(false);
    LblIsolationEngine = new QLabel(this);
    LblIsolationEngine->setObjectName(QStringLiteral("LblIsolationEngine"));
    LblIsolationProgress = new QLabel(this);
    LblIsolationProgress->setObjectName(QStringLiteral("LblIsolationProgress"));
    LblIsolationProgress->setWordWrap(true);
    LblIsolationProgress->hide();

    TwIsolation = new QTableWidget(this);
    TwIsolation->setObjectName(QStringLiteral("TwIsolation"));
    TwIsolation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TwIsolation->setSelectionMode(QAbstractItemView::SingleSelection);
    // The levels share the width, so every one is in sight; a refusal with its
    // meaning takes a second line where the column is narrow.
    TwIsolation->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    TwIsolation->setWordWrap(true);
    // A row is as high as its wrapped cells at the columns' width of the moment.
    // Queued: the header resizes its sections one by one, the rows follow
    // once all have their width.
    connect(TwIsolation->horizontalHeader(), &QHeaderView::sectionResized, TwIsolation,
            &QTableWidget::resizeRowsToContents, Qt::QueuedConnection);

    MeIsolationDetail = new QPlainTextEdit(this);
    MeIsolationDetail->setObjectName(QStringLiteral("MeIsolationDetail"));
    MeIsolationDetail->setReadOnly(true);
    MeIsolationDetail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MeIsolationDetail->setMinimumHeight(80);

    auto* top = new QHBoxLayout;
    top->addWidget(BtnStartIsolation);
    top->addWidget(BtnStopIsolation);
    top->addWidget(LblIsolationEngine, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblIsolationDescr);
    layout->addLayout(legend);
    layout->addLayout(top);
    layout->addWidget(LblIsolationProgress);
    layout->addWidget(LblIsolationNote);
    layout->addWidget(TwIsolation, 3);
    layout->addWidget(MeIsolationDetail, 2);

    using Slot = TApplication;
    connect(BtnStartIsolation, &QPushButton::clicked, this,
            Slot::Guarded([this] { BtnStartIsolationClick(); }));
    connect(BtnStopIsolation, &QPushButton::clicked, this,
            Slot::Guarded([this] { BtnStopIsolationClick(); }));
    connect(TwIsolation, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { showCell(row, column); });
}

TIsolationPage::~TIsolationPage()
{
    if (thread_.joinable()) {
        run_->stop();
        thread_.join();
    }
}

void TIsolationPage::clearResult()
{
    result_ = {};
    TwIsolation->clear();
    TwIsolation->setRowCount(0);
    TwIsolation->setColumnCount(0);
    MeIsolationDetail->clear();
    LblIsolationEngine->clear();
    LblIsolationProgress->clear();
    LblIsolationProgress->hide();
    LblIsolationNote->clear();
    LblIsolationNote->hide();
}

void TIsolationPage::dataSourceChanged()
{
    if (!thread_.joinable())
        clearResult();
}

void TIsolationPage::BtnStartIsolationClick()
{
    if (thread_.joinable())
        return;
    std::unique_ptr<TIsolationLayer> layer = createLayer_();
    if (!layer)
        return;
    layer_ = std::move(layer);
    clearResult();
    // The anomalies are known before the first scenario; the levels come with it.
    const auto& scenarios = isolationScenarios();
    TwIsolation->setRowCount(static_cast<int>(scenarios.size()));
    for (int a = 0; a < TwIsolation->rowCount(); ++a) {
        const TIsolationScenario& scenario = scenarios[static_cast<std::size_t>(a)];
        auto* header = new QTableWidgetItem(text(scenario.id));
        header->setToolTip(text(scenario.title));
        TwIsolation->setVerticalHeaderItem(a, header);
    }
    total_ = 0;
    BtnStartIsolation->setEnabled(false);
    BtnStopIsolation->setEnabled(true);
    TRunEvents& events = *this;
    run_ = std::make_unique<TIsolationRun>(*layer_, std::vector<std::string>{}, journal_,
                                           durationLog_, events);
    run_->start();
    // Queued: the call comes from the run's thread and the page handles it on its own.
    thread_ = std::thread([this] {
        run_->execute();
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

void TIsolationPage::BtnStopIsolationClick()
{
    if (!thread_.joinable())
        return;
    run_->stop();
    BtnStopIsolation->setEnabled(false);
    LblIsolationProgress->setText(
        QStringLiteral("Test se zastavuje po skončení rozběhnutého scénáře."));
}

// On the run's thread: what the page shows is copied and handed to its own.
void TIsolationPage::progressed(const TIsolationProgress& progress)
{
    std::optional<TIsolationCell> cell;
    if (progress.cell)
        cell = *progress.cell;
    QMetaObject::invokeMethod(
        this,
        [this, mode = progress.mode, level = progress.level, levels = progress.levels,
         scenario = progress.scenario, cell = std::move(cell),
         left = progress.left] { showProgress(mode, level, levels, scenario, cell, left); },
        Qt::QueuedConnection);
}

void TIsolationPage::showProgress(const TIsolationMode& mode, std::size_t level, std::size_t levels,
                                  std::size_t scenario, std::optional<TIsolationCell> cell,
                                  std::size_t left)
{
    const auto& scenarios = isolationScenarios();
    if (TwIsolation->columnCount() != static_cast<int>(levels)) {
        TwIsolation->setColumnCount(static_cast<int>(levels));
        total_ = levels * scenarios.size();
    }
    while (result_.rows.size() <= level)
        result_.rows.push_back({mode, {}});
    const int column = static_cast<int>(level);
    setLevelHeader(column, mode);
    const TIsolationScenario& running = scenarios[scenario];
    if (!cell) {
        if (BtnStopIsolation->isEnabled())
            LblIsolationProgress->setText(
                QStringLiteral("Běží úroveň %1, anomálie %2 (%3); zbývá %4 z %5 scénářů.")
                    .arg(text(mode.name), text(running.id), text(running.title))
                    .arg(left)
                    .arg(total_));
        LblIsolationProgress->show();
        return;
    }
    result_.rows[level].cells.push_back(*cell);
    setCellItem(static_cast<int>(scenario), column, *cell);
    TwIsolation->resizeRowToContents(static_cast<int>(scenario));
}

void TIsolationPage::setLevelHeader(int column, const TIsolationMode& mode)
{
    auto* header = new QTableWidgetItem(text(mode.name));
    header->setToolTip(text(mode.note));
    TwIsolation->setHorizontalHeaderItem(column, header);
}

void TIsolationPage::setCellItem(int row, int column, const TIsolationCell& cell)
{
    const TIsolationScenario& scenario = isolationScenarios()[static_cast<std::size_t>(row)];
    auto* item = new QTableWidgetItem(text(verdictWithMeaning(cell)));
    item->setBackground(cell.verdict == TIsolationVerdict::Undecided ? UndecidedColor
                        : prevented(cell)                            ? PreventedColor
                                                                     : OccursColor);
    item->setToolTip(text(scenario.id + " (" + scenario.title + ")" +
                          (cell.error.empty() ? "" : ": " + cell.error)));
    TwIsolation->setItem(row, column, item);
}

void TIsolationPage::finish()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    result_ = run_->finish();
    run_.reset();
    layer_.reset();
    LblIsolationEngine->setText(text(result_.engine));
    // One row an anomaly, one column a level: the few levels fit the width.
    const auto& scenarios = isolationScenarios();
    TwIsolation->clear();
    TwIsolation->setRowCount(result_.rows.empty() ? 0 : static_cast<int>(scenarios.size()));
    TwIsolation->setColumnCount(static_cast<int>(result_.rows.size()));
    for (int a = 0; a < TwIsolation->rowCount(); ++a) {
        const TIsolationScenario& scenario = scenarios[static_cast<std::size_t>(a)];
        auto* header = new QTableWidgetItem(text(scenario.id));
        header->setToolTip(text(scenario.title));
        TwIsolation->setVerticalHeaderItem(a, header);
    }
    QStringList notes;
    std::size_t ended = 0;
    for (std::size_t l = 0; l < result_.rows.size(); ++l) {
        const TIsolationRow& level = result_.rows[l];
        setLevelHeader(static_cast<int>(l), level.mode);
        if (!level.mode.note.empty())
            notes << text(level.mode.name + ": " + level.mode.note);
        for (std::size_t a = 0; a < level.cells.size(); ++a)
            setCellItem(static_cast<int>(a), static_cast<int>(l), level.cells[a]);
        ended += level.cells.size();
    }
    TwIsolation->resizeRowsToContents();
    // A level the engine runs as another says so on the page itself.
    if (!notes.isEmpty()) {
        LblIsolationNote->setText(QStringLiteral("Poznámka: ") + notes.join(QStringLiteral("; ")) +
                                  QStringLiteral("."));
        LblIsolationNote->show();
    }
    if (result_.stopped) {
        LblIsolationProgress->setText(
            QStringLiteral("Test zastaven: skončilo %1 z %2 scénářů.").arg(ended).arg(total_));
        LblIsolationProgress->show();
    } else {
        LblIsolationProgress->hide();
    }
    BtnStartIsolation->setEnabled(true);
    BtnStopIsolation->setEnabled(false);
    if (!result_.error.empty())
        MeIsolationDetail->setPlainText(text(result_.error));
}

void TIsolationPage::finished(const TRunResult&)
{
    emit tested();
}

void TIsolationPage::showCell(int row, int column)
{
    const auto& scenarios = isolationScenarios();
    if (row < 0 || column < 0 || static_cast<std::size_t>(column) >= result_.rows.size() ||
        static_cast<std::size_t>(row) >=
            result_.rows[static_cast<std::size_t>(column)].cells.size())
        return;
    const TIsolationRow& level = result_.rows[static_cast<std::size_t>(column)];
    const TIsolationCell& cell = level.cells[static_cast<std::size_t>(row)];
    const TIsolationScenario& scenario = scenarios[static_cast<std::size_t>(row)];
    QStringList lines;
    lines << text(level.mode.name + ", " + scenario.id + " (" + scenario.title +
                  "): " + verdictWithMeaning(cell));
    if (!level.mode.note.empty())
        lines << text(level.mode.note);
    for (const std::string& step : cell.evidence)
        lines << text(step);
    MeIsolationDetail->setPlainText(lines.join(QLatin1Char('\n')));
}
