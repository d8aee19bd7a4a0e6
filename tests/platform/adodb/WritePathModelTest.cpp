/*
 * Makes 120 seeded random edits on each provider and compares snapshots of the tables taken before
 * and after. The fixture builds the base tables, a view and, outside MariaDB, a temporary table
 * that hides mt. For each seed the test begins a transaction, takes a snapshot, picks a statement
 * from shapes, a record and a field, posts an edit, takes a second snapshot and rolls back. The
 * second snapshot has to come before the rollback to see the edit, and the rollback gives the next
 * seed the same tables.
 */
#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::TADODataSet;

// The model test of the write path: random data-set shapes over tables whose
// text column t names its own row ("mt:3"), a random field edited and posted,
// and the whole database compared before and after. Exactly the edited row
// changed in exactly the edited column, or the edit was refused and nothing
// changed.
namespace {

using zeltrin::test::ProviderTest;
using zeltrin::test::queryRows;

constexpr unsigned firstSeed = 1;
constexpr unsigned seedCount = 120;

// The tables as the snapshot reads them, with their columns in order.
const std::map<std::string, std::vector<std::string>> snapshotColumns = {
    {"mt", {"k", "a", "r", "t", "d"}},
    {"mt2", {"k", "r", "t"}},
    {"mt3", {"r", "t"}},
    {"tmp", {"k", "t"}}};

std::vector<std::string> split(const std::string& row)
{
    std::vector<std::string> parts;
    std::stringstream in(row);
    std::string part;
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    // getline gives no last part when the row ends with the separator: "1|" would yield one part
    // instead of two, and the positions would no longer match snapshotColumns.
    if (!row.empty() && row.back() == '|')
        parts.emplace_back();
    return parts;
}

class WritePathModelTest : public ProviderTest {
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        const bool sqlite = provider().dialect == "sqlite";
        const bool mariadb = provider().dialect == "mariadb";
        const char* typeless = sqlite ? "" : mariadb ? "DECIMAL(30, 0)" : "numeric";
        const char* real = sqlite ? "REAL" : mariadb ? "DOUBLE" : "double precision";
        // A MariaDB temporary table would shadow the base table under every
        // name, so there the model has none.
        main_ = sqlite ? "main." : mariadb ? "" : "public.";
        temp_ = sqlite ? "temp.mt" : mariadb ? "" : "pg_temp.mt";
        // The view goes first because it reads mt, and PostgreSQL does not drop a table that a
        // view depends on.
        for (const char* table : {"mv"})
            execute(std::string("DROP VIEW IF EXISTS ") + table);
        for (const char* table : {"mt", "mt2", "mt3"})
            execute(std::string("DROP TABLE IF EXISTS ") + main_ + table);
        execute(std::string("CREATE TABLE mt (k INTEGER PRIMARY KEY, a ") + typeless + ", r " +
                real + ", t VARCHAR(40), d DATE)");
        execute(std::string("CREATE TABLE mt2 (k ") + typeless + " PRIMARY KEY, r " + real +
                ", t VARCHAR(40))");
        execute(std::string("CREATE TABLE mt3 (r ") + real + " PRIMARY KEY, t VARCHAR(40))");
        execute("CREATE VIEW mv AS SELECT k, t, r FROM mt WHERE k > 1");
        // A plain 1.0 / 3 is decimal arithmetic in PostgreSQL and MariaDB, so the cast and the
        // exponent force floating point. The results have no short decimal form, so a rounded text
        // of them would not match the stored number.
        const std::string third = sqlite ? "1.0 / 3" : mariadb ? "1e0 / 3" : "1.0::float8 / 3";
        const std::string sum = sqlite    ? "0.1 + 0.2"
                                : mariadb ? "1e-1 + 2e-1"
                                          : "0.1::float8 + 0.2::float8";
        for (int k = 1; k <= 5; ++k) {
            const std::string key = std::to_string(k);
            // Odd keys store themselves in a, even keys store NULL; row 2 has the sum in r and row
            // 4 has no date. Row 2 is thus (2, NULL, 0.1 + 0.2, 'mt:2', '2024-01-02').
            execute("INSERT INTO mt (k, a, r, t, d) VALUES (" + key + ", " +
                    (k % 2 ? key : "NULL") + ", " + (k == 2 ? sum : key + " * (" + third + ")") +
                    ", 'mt:" + key + "', " + (k == 4 ? "NULL" : "'2024-01-0" + key + "'") + ")");
        }
        for (int k = 1; k <= 4; ++k)
            execute("INSERT INTO mt2 (k, r, t) VALUES (" + std::to_string(k) + ", " + sum +
                    ", 'mt2:" + std::to_string(k) + "')");
        execute("INSERT INTO mt3 (r, t) VALUES (" + sum + ", 'mt3:1')");
        execute("INSERT INTO mt3 (r, t) VALUES (" + third + ", 'mt3:2')");
        execute("INSERT INTO mt3 (r, t) VALUES (2.5, 'mt3:3')");
        if (mariadb)
            return;
        // The temporary mt comes last, because from here on the plain name mt means it and no
        // longer the base table, and the inserts above use the plain name. Its keys 1 to 3 also
        // exist in the base table, so an edit sent to the wrong one would find a row there and
        // show up in the snapshot.
        execute("CREATE TEMPORARY TABLE mt (k INTEGER PRIMARY KEY, t VARCHAR(40))");
        for (int k = 1; k <= 3; ++k)
            execute("INSERT INTO " + temp_ + " (k, t) VALUES (" + std::to_string(k) +
                    ", 'tmp:" + std::to_string(k) + "')");
    }

    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once with its transaction still open, and the
        // drops should not run inside it.
        if (connection.InTransaction())
            connection.RollbackTrans();
        if (!temp_.empty())
            execute("DROP TABLE " + temp_);
        execute("DROP VIEW mv");
        for (const char* table : {"mt", "mt2", "mt3"})
            execute(std::string("DROP TABLE ") + main_ + table);
    }

    std::map<std::string, std::vector<std::string>> snapshot()
    {
        std::map<std::string, std::vector<std::string>> tables;
        for (const auto& [table, columns] : snapshotColumns) {
            if (table == "tmp" && temp_.empty())
                continue;
            std::string list;
            for (const std::string& column : columns)
                list += (list.empty() ? "" : ", ") + column;
            // tmp is a key of the map, not a table name: the temporary table is also called mt, so
            // its qualified name is used.
            const std::string name = table == "tmp" ? temp_ : main_ + table;
            // Sorted as text, for the set differences.
            std::vector<std::string> rows =
                queryRows(connection, "SELECT " + list + " FROM " + name);
            std::sort(rows.begin(), rows.end());
            tables[table] = std::move(rows);
        }
        return tables;
    }

    // Each shape has to return at least one record, since the test asserts it. A field whose name
    // is not in snapshotColumns, such as e, must be one that refuses edits, or the column lookup
    // fails. Adding or moving an entry changes what the seeds pick.
    std::vector<std::string> shapes() const
    {
        const std::string m = main_ + "mt";
        return {
            "SELECT k, t FROM " + m,
            "SELECT t FROM " + m + " WHERE k > 2",
            "SELECT t, r, a FROM " + m + " ORDER BY r",
            "SELECT x.k, y.t FROM " + m + " x JOIN " + m + " y ON y.k = x.k + 1",
            "SELECT k, t FROM " + m + " WHERE k < 3 UNION ALL SELECT k, t FROM mt2",
            "SELECT k, t FROM mv",
            "SELECT k, t, r * 2 AS e FROM " + m,
            "SELECT s.k, s.t FROM (SELECT k, t FROM " + m + " WHERE k > 1 LIMIT 3) s",
            "SELECT " + m + ".t, mt2.t FROM " + m + " JOIN mt2 ON mt2.k = " + m + ".k",
            "SELECT t FROM mt2",
            "SELECT r, t FROM mt3",
            "SELECT t, r FROM mt3 WHERE r < 1",
            "SELECT k, t FROM mt",
            "SELECT t FROM mt3 UNION SELECT t FROM mt2",
            "SELECT * FROM " + m,
            "SELECT t, d, a FROM " + m + " WHERE d IS NOT NULL",
            "SELECT t, k FROM mt WHERE k = 2",
        };
    }

    std::string main_;
    std::string temp_;  // empty where the model has no temporary table
};

// A value for the column that no row holds yet.
std::string newValue(const std::string& column, unsigned seed)
{
    // The value is later compared as text with the row read back, so it has to return in the same
    // form; 2.25 is exact in binary. Values for k and a are 1000 plus the seed, 1007 for seed 7,
    // clear of the stored 1 to 5.
    if (column == "t")
        return "new:" + std::to_string(seed);
    if (column == "r")
        return "2.25";
    if (column == "d")
        return "2031-02-03";
    return std::to_string(1000 + seed);
}

TEST_P(WritePathModelTest, ExactlyTheEditedRowChangesOrTheEditIsRefused)
{
    const std::vector<std::string> statements = shapes();
    int posted = 0;
    int refused = 0;
    for (unsigned seed = firstSeed; seed < firstSeed + seedCount; ++seed) {
        // mt19937 gives the same numbers on every platform, and taking plain remainders keeps the
        // choices the same too; the standard distributions may differ between libraries.
        std::mt19937 random(seed);
        const std::string sql = statements[random() % statements.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + sql);
        connection.BeginTrans();
        const auto before = snapshot();
        TADODataSet dataSet;
        dataSet.SetConnection(&connection);
        dataSet.SetCommandText(sql);
        dataSet.Open();
        ASSERT_GT(dataSet.RecordCount(), 0);
        // The remainder starts at 0 and records count from 1: with 5 records, a remainder of 4
        // picks the last one.
        dataSet.SetRecNo(static_cast<int>(random() % static_cast<unsigned>(dataSet.RecordCount())) +
                         1);
        const int field = static_cast<int>(random() % static_cast<unsigned>(dataSet.FieldCount()));
        std::string column = dataSet.Fields(field).FieldName();
        std::transform(column.begin(), column.end(), column.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // Read before the edit, because afterwards the field would return the new value.
        const std::string original = dataSet.Fields(field).AsString();
        const std::string value = newValue(column, seed);
        bool accepted = true;
        // A refusal may come from any of the three calls, and it counts the same wherever it is
        // raised.
        try {
            dataSet.Edit();
            dataSet.Fields(field).SetAsString(value);
            dataSet.Post();
        } catch (const Exception& e) {
            accepted = false;
            EXPECT_FALSE(e.Message().empty());
        }
        std::map<std::string, std::vector<std::string>> after;
        try {
            after = snapshot();
        } catch (const Exception&) {
            // PostgreSQL refuses every statement after a failed one: the
            // transaction, and with it the edit, is void.
            ASSERT_FALSE(accepted);
            connection.RollbackTrans();
            ++refused;
            continue;
        }
        connection.RollbackTrans();
        if (!accepted) {
            EXPECT_EQ(after, before);
            ++refused;
            continue;
        }
        ++posted;
        // Exactly one row of one table differs, in exactly the edited column.
        int changedTables = 0;
        for (const auto& [table, rows] : before) {
            std::vector<std::string> gone;
            std::vector<std::string> added;
            // A changed row counts as one row gone and one row added. For t in mt and seed 7, the
            // row with mt:3 is gone and the same row with new:7 is added; t is at position 3, so
            // replacing that part of the old row must give the new one.
            std::set_difference(rows.begin(), rows.end(), after[table].begin(), after[table].end(),
                                std::back_inserter(gone));
            std::set_difference(after[table].begin(), after[table].end(), rows.begin(), rows.end(),
                                std::back_inserter(added));
            if (gone.empty() && added.empty())
                continue;
            ++changedTables;
            ASSERT_EQ(gone.size(), 1u) << table;
            ASSERT_EQ(added.size(), 1u) << table;
            const std::vector<std::string>& columns = snapshotColumns.at(table);
            const auto at = std::find(columns.begin(), columns.end(), column);
            ASSERT_NE(at, columns.end()) << table << " has no column " << column;
            std::vector<std::string> expected = split(gone[0]);
            expected[static_cast<std::size_t>(at - columns.begin())] = value;
            EXPECT_EQ(split(added[0]), expected) << table;
            // A text field names its own row: the edited row is the one shown.
            if (column == "t") {
                // The comparison above would also pass if another row of the same table had been
                // changed. The old text, such as mt:3, has to equal what the data set showed for
                // the chosen record.
                EXPECT_EQ(split(gone[0])[static_cast<std::size_t>(at - columns.begin())], original);
            }
        }
        // A count of 0 would mean an edit reported as saved but never written.
        EXPECT_EQ(changedTables, 1);
    }
    // The shapes give both outcomes.
    EXPECT_GT(posted, 10);
    EXPECT_GT(refused, 10);
}

INSTANTIATE_TEST_SUITE_P(Providers, WritePathModelTest,
                         testing::ValuesIn(zeltrin::test::testProviders()),
                         zeltrin::test::providerName);

}  // namespace
