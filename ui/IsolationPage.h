#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QWidget>

#include "framework/LineSink.h"
#include "isolation/IsolationLayer.h"
#include "isolation/IsolationRunner.h"
#include "run/IsolationRun.h"
#include "run/RunEvents.h"
#include "run/RunJournal.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The isolation-test page: a legend of the verdicts, Start and Stop, the
// engine's name and version, where the run stands, a note where the engine
// runs a level as another, the matrix (rows the anomalies, columns the levels,
// a cell green where the engine prevents the anomaly and red where it occurs,
// a refusal's code with its meaning) and the evidence of the chosen cell,
// wrapped to the page's width. The run goes on a thread of its own and fills
// each cell as its scenario ends; Stop, or the page's destruction, ends it
// after the scenario in hand.
class TIsolationPage : public QWidget, private TRunEvents {
    Q_OBJECT
public:
    using LayerFactory = std::function<std::unique_ptr<TIsolationLayer>()>;

    // durationLog gets the run's line, journal the run; createLayer answers
    // null when there is no data source to test.
    TIsolationPage(TLineSink& durationLog, TRunJournal& journal, LayerFactory createLayer,
                   QWidget* parent);
    ~TIsolationPage() override;

    bool running() const { return thread_.joinable(); }
    // The matrix, the evidence and the engine shown belong to the data source
    // before: they go, unless a run is still filling them.
    void dataSourceChanged();

    QLabel* LblIsolationDescr;
    QLabel* LblIsolationNote;
    QPushButton* BtnStartIsolation;
    QPushButton* BtnStopIsolation;
    QLabel* LblIsolationEngine;
    QLabel* LblIsolationProgress;
    QTableWidget* TwIsolation;
    QPlainTextEdit* MeIsolationDetail;

signals:
    // A run that could test the data source ended and is in the journal.
    void tested();

private:
    void BtnStartIsolationClick();
    void BtnStopIsolationClick();
    void clearResult();
    void finish();
    void progressed(const TIsolationProgress& progress) override;
    void showProgress(const TIsolationMode& mode, std::size_t level, std::size_t levels,
                      std::size_t scenario, std::optional<TIsolationCell> cell, std::size_t left);
    void finished(const TRunResult& result) override;
    void setLevelHeader(int column, const TIsolationMode& mode);
    void setCellItem(int row, int column, const TIsolationCell& cell);
    void showCell(int row, int column);

    TLineSink& durationLog_;
    TRunJournal& journal_;
    LayerFactory createLayer_;
    std::unique_ptr<TIsolationLayer> layer_;
    std::unique_ptr<TIsolationRun> run_;  // executed by the run's thread until finish()
    TIsolationResult result_;             // of the last run, or of the run so far, as shown
    std::size_t total_ = 0;               // scenarios the run in hand has in all
    std::thread thread_;
};
