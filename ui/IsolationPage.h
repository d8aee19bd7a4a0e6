#pragma once

#include <functional>
#include <memory>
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

// The isolation-test page: a legend of the verdicts, Start, the engine's name
// and version, a note where the engine runs a level as another, the matrix
// (rows the anomalies, columns the levels, a cell green where the engine
// prevents the anomaly and red where it occurs, a refusal's code with its
// meaning) and the evidence of the chosen cell, wrapped to the page's width. The run goes on a
// thread of its own, which the page waits for when it is destroyed; the run has no way to stop
// early and takes seconds.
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

    QLabel* LblIsolationDescr;
    QLabel* LblIsolationNote;
    QPushButton* BtnStartIsolation;
    QLabel* LblIsolationEngine;
    QTableWidget* TwIsolation;
    QPlainTextEdit* MeIsolationDetail;

signals:
    // A run that could test the data source ended and is in the journal.
    void tested();

private:
    void BtnStartIsolationClick();
    void finish();
    void finished(const TRunResult& result) override;
    void showCell(int row, int column);

    TLineSink& durationLog_;
    TRunJournal& journal_;
    LayerFactory createLayer_;
    std::unique_ptr<TIsolationLayer> layer_;
    std::unique_ptr<TIsolationRun> run_;  // executed by the run's thread until finish()
    TIsolationResult result_;             // of the last run, as shown
    std::thread thread_;
};
