#pragma once

#include <functional>
#include <utility>

#include <QAbstractTableModel>
#include <QString>

// The cells of a string grid, kept nowhere: every cell the view asks for is
// asked of the cell source by its grid column and row. Grid row 0 and column 0
// are the fixed row and column; they become the header sections, the other
// cells the model's items one row and one column further on.
class TStringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellSource = std::function<QString(int column, int row)>;

    // The text a cell shows when its source fails: painting cannot report.
    // The failure's message is the cell's tool tip.
    static inline const QString ErrorText = QStringLiteral("Error");

    explicit TStringGridModel(QObject* parent = nullptr);

    void setCellSource(CellSource source);
    // Counts include the fixed row and column, as the grid counts them.
    void setSize(int columns, int rows);
    // Every cell is asked again.
    void invalidate();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString cell(int column, int row) const;
    // The cell's text and, when its source failed, the failure's message.
    std::pair<QString, QString> answer(int column, int row) const;

    CellSource source_;
    int columns_ = 0;
    int rows_ = 0;
};
