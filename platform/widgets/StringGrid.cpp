#include "platform/widgets/StringGrid.h"

#include <utility>

#include <QHeaderView>

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent), model_(new TStringGridModel(this))
{
    model_->setSize(columns_, rows_);
    setModel(model_);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(DefaultColWidth);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TStringGrid::setCellSource(TStringGridModel::CellSource source)
{
    model_->setCellSource(std::move(source));
}

void TStringGrid::SetRowCount(int rows)
{
    rows_ = rows;
    model_->setSize(columns_, rows_);
}

void TStringGrid::SetColCount(int columns)
{
    columns_ = columns;
    model_->setSize(columns_, rows_);
}

void TStringGrid::Invalidate()
{
    model_->invalidate();
    viewport()->update();
}
