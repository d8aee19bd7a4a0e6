#include "platform/widgets/StringGridModel.h"

#include <exception>
#include <utility>

TStringGridModel::TStringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TStringGridModel::setCellSource(CellSource source)
{
    source_ = std::move(source);
    invalidate();
}

void TStringGridModel::setSize(int columns, int rows)
{
    beginResetModel();
    columns_ = columns;
    rows_ = rows;
    endResetModel();
}

void TStringGridModel::invalidate()
{
    if (columns_ > 1 && rows_ > 1)
        emit dataChanged(index(0, 0), index(rows_ - 2, columns_ - 2));
    emit headerDataChanged(Qt::Horizontal, 0, columns_ > 1 ? columns_ - 2 : 0);
    emit headerDataChanged(Qt::Vertical, 0, rows_ > 1 ? rows_ - 2 : 0);
}

int TStringGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || rows_ < 1 ? 0 : rows_ - 1;
}

int TStringGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || columns_ < 1 ? 0 : columns_ - 1;
}

QString TStringGridModel::cell(int column, int row) const
{
    return answer(column, row).first;
}

// An exception must not unwind through the view's painting.
std::pair<QString, QString> TStringGridModel::answer(int column, int row) const
{
    if (!source_)
        return {};
    try {
        return {source_(column, row), QString()};
    } catch (const std::exception& e) {
        return {ErrorText, QString::fromStdString(e.what())};
    }
}

// A failed cell keeps its failure's message where the pointer finds it.
QVariant TStringGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return cell(index.column() + 1, index.row() + 1);
    if (role == Qt::ToolTipRole) {
        const QString failure = answer(index.column() + 1, index.row() + 1).second;
        return failure.isEmpty() ? QVariant() : QVariant(failure);
    }
    return QVariant();
}

QVariant TStringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return cell(section + 1, 0);
    return cell(0, section + 1);
}
