#include "ui/IsolationPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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

TIsolationPage::TIsolationPage(TLineSink& durationLog, LayerFactory createLayer, QWidget* parent)
    : QWidget(parent), durationLog_(durationLog), createLayer_(std::move(createLayer))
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

    BtnStartIsolation = new QPushButton(QStringLiteral("Start"), this);
    BtnStartIsolation->setObjectName(QStringLiteral("BtnStartIsolation"));
    LblIsolationEngine = new QLabel(this);
    LblIsolationEngine->setObjectName(QStringLiteral("LblIsolationEngine"));

    TwIsolation = new QTableWidget(this);
    TwIsolation->setObjectName(QStringLiteral("TwIsolation"));
    TwIsolation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TwIsolation->setSelectionMode(QAbstractItemView::SingleSelection);
    TwIsolation->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    MeIsolationDetail = new QPlainTextEdit(this);
    MeIsolationDetail->setObjectName(QStringLiteral("MeIsolationDetail"));
    MeIsolationDetail->setReadOnly(true);
    MeIsolationDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
    MeIsolationDetail->setMinimumHeight(80);

    auto* top = new QHBoxLayout;
    top->addWidget(BtnStartIsolation);
    top->addWidget(LblIsolationEngine, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblIsolationDescr);
    layout->addLayout(top);
    layout->addWidget(TwIsolation, 3);
    layout->addWidget(MeIsolationDetail, 2);

    using Slot = TApplication;
    connect(BtnStartIsolation, &QPushButton::clicked, this,
            Slot::Guarded([this] { BtnStartIsolationClick(); }));
    connect(TwIsolation, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { showCell(row, column); });
}

TIsolationPage::~TIsolationPage()
{
    if (thread_.joinable())
        thread_.join();
}

void TIsolationPage::BtnStartIsolationClick()
{
    if (thread_.joinable())
        return;
    std::unique_ptr<TIsolationLayer> layer = createLayer_();
    if (!layer)
        return;
    layer_ = std::move(layer);
    TwIsolation->clear();
    TwIsolation->setRowCount(0);
    TwIsolation->setColumnCount(0);
    MeIsolationDetail->clear();
    LblIsolationEngine->clear();
    BtnStartIsolation->setEnabled(false);
    // Queued: the call comes from the run's thread and the page handles it on its own.
    thread_ = std::thread([this] {
        TIsolationRunner runner(*layer_, {});
        result_ = runner.run();
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

void TIsolationPage::finish()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    layer_.reset();
    durationLog_.Add(isolationDurationLine(result_));
    LblIsolationEngine->setText(text(result_.engine));
    const auto& scenarios = isolationScenarios();
    TwIsolation->setColumnCount(static_cast<int>(scenarios.size()));
    TwIsolation->setRowCount(static_cast<int>(result_.rows.size()));
    for (std::size_t c = 0; c < scenarios.size(); ++c) {
        auto* header = new QTableWidgetItem(text(scenarios[c].id));
        header->setToolTip(text(scenarios[c].title));
        TwIsolation->setHorizontalHeaderItem(static_cast<int>(c), header);
    }
    for (std::size_t r = 0; r < result_.rows.size(); ++r) {
        const TIsolationRow& row = result_.rows[r];
        auto* header = new QTableWidgetItem(text(row.mode.name));
        header->setToolTip(text(row.mode.note));
        TwIsolation->setVerticalHeaderItem(static_cast<int>(r), header);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const TIsolationCell& cell = row.cells[c];
            auto* item = new QTableWidgetItem(text(verdictText(cell)));
            item->setBackground(cell.verdict == TIsolationVerdict::Undecided ? UndecidedColor
                                : prevented(cell)                            ? PreventedColor
                                                                             : OccursColor);
            item->setToolTip(text(cell.error));
            TwIsolation->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    BtnStartIsolation->setEnabled(true);
    if (!result_.error.empty())
        MeIsolationDetail->setPlainText(text(result_.error));
    else
        emit tested(isolationJson(result_));
}

void TIsolationPage::showCell(int row, int column)
{
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= result_.rows.size())
        return;
    const TIsolationRow& level = result_.rows[static_cast<std::size_t>(row)];
    const TIsolationCell& cell = level.cells.at(static_cast<std::size_t>(column));
    const TIsolationScenario& scenario = isolationScenarios().at(static_cast<std::size_t>(column));
    QStringList lines;
    lines << text(level.mode.name + ", " + scenario.id + " (" + scenario.title +
                  "): " + verdictText(cell));
    if (!level.mode.note.empty())
        lines << text(level.mode.note);
    for (const std::string& step : cell.evidence)
        lines << text(step);
    MeIsolationDetail->setPlainText(lines.join(QLatin1Char('\n')));
}
