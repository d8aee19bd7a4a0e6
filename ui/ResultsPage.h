#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

#include "results/RunRecord.h"

class QChart;
class QComboBox;
class QItemSelection;
class QLabel;
class QPushButton;
class QTableWidget;

// The page "Výsledky": the recorded runs in a table filtered by kind and
// provider and sorted by any column. Choosing two or more shows them side by
// side: their figures with the ratio to the first chosen, and their tps and
// 95 % latency per second in one chart, each run its own colour. The chosen
// runs can be deleted or exported. The results file is opened anew for each
// reading, so runs another program recorded show up on refresh().
class TResultsPage : public QWidget {
    Q_OBJECT
public:
    // An empty file name shows nothing until setResultsFile names one.
    TResultsPage(std::string resultsFile, QWidget* parent);

    void setResultsFile(std::string resultsFile);

    // Reads the runs again; a file that cannot be read shows its error instead.
    void refresh();
    // The ids of the chosen runs, in the order they were chosen.
    const std::vector<std::int64_t>& chosen() const { return chosen_; }
    // Deletes the chosen runs.
    void deleteChosen();
    // Writes the chosen runs to the file: JSON when its name ends in ".json",
    // otherwise CSV with the series beside it. False with the reason shown.
    bool exportChosen(const QString& fileName);

    QComboBox* CBKind;
    QComboBox* CBProvider;
    QTableWidget* TWRuns;
    QTableWidget* TWCompare;
    QChart* ChCompare;
    QPushButton* BtnDelete;
    QPushButton* BtnExport;
    QLabel* LblStatus;

private:
    void fillRuns();
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void showComparison();
    void BtnExportClick();

    std::string resultsFile_;
    std::vector<TRunRecord> runs_;
    std::vector<std::int64_t> chosen_;
};
