#pragma once

#include <QTableView>

#include "platform/widgets/StringGridModel.h"

// A grid of texts with one fixed row and one fixed column, sized by its row and
// column counts (both including the fixed ones). It keeps no text: the cell
// source answers every cell that is painted. Rows have one fixed height, so a
// grid of any length scrolls without measuring its rows.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int DefaultRowHeight = 24;
    static constexpr int DefaultColWidth = 64;

    explicit TStringGrid(QWidget* parent = nullptr);

    void setCellSource(TStringGridModel::CellSource source);

    int RowCount() const { return rows_; }
    int ColCount() const { return columns_; }
    void SetRowCount(int rows);
    void SetColCount(int columns);

    // Asks every shown cell again.
    void Invalidate();

private:
    TStringGridModel* model_;
    int rows_ = 5;
    int columns_ = 5;
};
