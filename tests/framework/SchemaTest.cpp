/*
 * Pins what the schema lookups return for the names, column counts and column headers of the
 * tables, including their answers where no such table or column exists.
 */
#include <gtest/gtest.h>

#include "framework/Schema.h"

TEST(Schema, NamesAndColumnCountsOfEveryTable)
{
    struct Case {
        int table;
        const char* name;
        int columns;
    };
    const Case cases[] = {
        {BranchesTable, "branches", 3},
        {TellersTable, "tellers", 4},
        {AccountsTable, "accounts", 4},
        {HistoryTable, "history", 6},
        {NoTable, "", -1},
        {5, "", -1},
        {255, "", -1},
    };
    for (const Case& c : cases) {
        // Held as int in the cases so that 5 and 255, which name no table, can be passed too.
        const auto table = static_cast<TableIndex>(c.table);
        EXPECT_EQ(tableName(table), c.name) << c.table;
        EXPECT_EQ(columnCount(table), c.columns) << c.table;
    }
}

TEST(Schema, HistoryHeadersIncludeColumnsNoOperationUses)
{
    const char* expected[] = {"Tid", "Bid", "Aid", "Delta", "Time", "Remark"};
    for (int column = 1; column <= 6; ++column)
        EXPECT_EQ(columnName(HistoryTable, column), expected[column - 1]);
    // Columns count from 1, so 0 and 7 lie just outside the six.
    EXPECT_EQ(columnName(HistoryTable, 0), "");
    EXPECT_EQ(columnName(HistoryTable, 7), "");
    EXPECT_EQ(columnName(NoTable, 1), "");
}
