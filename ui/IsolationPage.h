#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <QWidget>

#include "framework/LineSink.h"
#include "isolation/IsolationLayer.h"
#include "isolation/IsolationRunner.h"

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
class TIsolationPage : public QWidget {
    Q_OBJECT
public:
    using LayerFactory = std::function<std::unique_ptr<TIsolationLayer>()>;

    // durationLog gets the run's line; createLayer answers null when there is
    // no data source to test.
    TIsolationPage(TLineSink& durationLog, LayerFactory createLayer, QWidget* parent);
    ~TIsolationPage() override;

    bool running() const { return thread_.joinable(); }

    QLabel* LblIsolationDescr;
    QLabel* LblIsolationNote;
    QPushButton* BtnStartIsolation;
    QLabel* LblIsolationEngine;
    QTableWidget* TwIsolation;
    QPlainTextEdit* MeIsolationDetail;

signals:
    // A run that could test the data source ended: its matrix as JSON.
    void tested(const std::string& matrixJson);

private:
    void BtnStartIsolationClick();
    void finish();
    void showCell(int row, int column);

    TLineSink& durationLog_;
    LayerFactory createLayer_;
    std::unique_ptr<TIsolationLayer> layer_;
    TIsolationResult result_;  // written by the run's thread until finish()
    std::thread thread_;
};
