#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/RowStore.h"

using adodb::FieldValue;
using adodb::RowStore;
using adodb::ValueType;

namespace {

using Row = std::vector<std::optional<std::string>>;

constexpr int fieldCount = 3;

// Rows of every length up to a few hundred bytes, so that runs cross the
// store's blocks, with nulls, and one row larger than a block.
Row rowNumber(int i)
{
    Row row;
    row.emplace_back(std::to_string(i));
    if (i % 5 == 0)
        row.emplace_back(std::nullopt);
    else
        row.emplace_back(std::string(static_cast<std::size_t>(i * 37 % 300), 'a' + i % 26));
    row.emplace_back(i == 500 ? std::string(100000, 'L') : "x" + std::to_string(i));
    return row;
}

std::vector<FieldValue> valuesOf(const Row& row)
{
    std::vector<FieldValue> values;
    for (const auto& field : row)
        values.push_back(field ? FieldValue{field->data(), field->size(), false, ValueType::Text}
                               : FieldValue{});
    return values;
}

std::optional<std::string> text(const FieldValue& value)
{
    if (value.isNull)
        return std::nullopt;
    return std::string(value.data, value.size);
}

class RowStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3000; ++i) {
            rows.push_back(rowNumber(i));
            store.append(valuesOf(rows.back()));
        }
    }

    // Reads the cells in the order given and compares each with its row.
    void expectCells(const std::vector<std::pair<std::size_t, int>>& cells)
    {
        for (const auto& [row, field] : cells)
            ASSERT_EQ(text(store.field(row, field)), rows[row][static_cast<std::size_t>(field)])
                << "row " << row << ", field " << field;
    }

    std::vector<Row> rows;
    RowStore store{fieldCount};
};

// Every order a reader takes: the grid's screens, a data set's Next, jumps.
TEST_F(RowStoreTest, EveryCellReadsBackInAnyOrder)
{
    ASSERT_EQ(store.size(), rows.size());
    std::vector<std::pair<std::size_t, int>> inOrder, fieldsBackwards, rowsBackwards, someFields;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (int field = 0; field < fieldCount; ++field) {
            inOrder.emplace_back(row, field);
            fieldsBackwards.emplace_back(row, fieldCount - 1 - field);
            rowsBackwards.emplace_back(rows.size() - 1 - row, field);
        }
        // Only the first field, or the last two: a row whose last field was
        // not read, or whose first was skipped.
        if (row % 2 == 0)
            someFields.emplace_back(row, 0);
        else
            someFields.insert(someFields.end(), {{row, 1}, {row, 2}});
    }
    std::vector<std::pair<std::size_t, int>> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const auto* cells : {&inOrder, &fieldsBackwards, &rowsBackwards, &someFields, &shuffled}) {
        expectCells(*cells);
        expectCells(inOrder);
    }
}

TEST_F(RowStoreTest, ReplacedRowsReadTheirNewValuesAndTheirNeighboursStay)
{
    for (const std::size_t row :
         {std::size_t{0}, std::size_t{499}, std::size_t{500}, std::size_t{2000}, rows.size() - 1}) {
        rows[row] = {std::string("new"), std::nullopt, std::string(70000, 'N')};
        store.replace(row, valuesOf(rows[row]));
    }
    std::vector<std::pair<std::size_t, int>> inOrder;
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (int field = 0; field < fieldCount; ++field)
            inOrder.emplace_back(row, field);
    expectCells(inOrder);
    std::reverse(inOrder.begin(), inOrder.end());
    expectCells(inOrder);
}

}  // namespace
