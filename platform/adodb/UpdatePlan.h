#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/SqlDialect.h"
#include "platform/adodb/Variant.h"
#include "platform/adodb/driver/Driver.h"

// How a data set writes an edited row back: which table and columns it may
// update, where its key is, and the one UPDATE that changes exactly the row
// read. Pure functions of what the engine reported, so every rule is tested
// without a data source.
namespace adodb {

// The table a data set's rows can be written to, or why there is none.
struct BaseTable {
    std::optional<TableName> table;
    std::string readOnlyReason;  // set when table is not
};

// The rows can be written back only when the engine planned the statement
// over exactly one table instance (no join, compound select or subquery) and
// every column that has an origin names the same table. Columns without one
// (expressions, aggregates) stay read-only each (see updatableColumn).
BaseTable chooseBaseTable(const std::vector<ColumnOrigin>& columns, int tableInstances);

// Empty when field column of the result may be changed; else why not.
std::string columnReadOnlyReason(const ColumnOrigin& column, const TableName& table);

// Where each key column of table stands among the first count result columns
// (-1 for one the statement does not select), in key order.
std::vector<int> locateKey(const std::vector<ColumnOrigin>& columns, int count,
                           const TableName& table, const std::vector<std::string>& key);

// After the key columns the statement lacked were added behind its visible
// ones: gives them their places and says whether each is that key column of
// table; the reason is empty when all are.
std::string placeHiddenKey(const std::vector<ColumnOrigin>& columns, int visibleCount,
                           const TableName& table, const std::vector<std::string>& key,
                           std::vector<int>& keyFields);

// The table as an UPDATE names it: its catalog and schema where the engine
// reported them, so no other table of the same name can stand in its place.
std::string qualifiedName(const TableName& table, const SqlDialect& dialect);

// The value as read, to be matched again as the engine holds it: an integer
// as an integer, a real number as exactly the same number, a blob as bytes.
Variant originalValue(const FieldValue& value);

// A change the user made to one result column; a null value sets NULL.
struct FieldChange {
    int field;
    std::optional<std::string> value;
};

struct UpdateStatement {
    std::string sql;
    std::vector<Variant> arguments;
};

// SET each changed column; WHERE the key and each changed column hold their
// original values (null-safe), so a row changed since it was read is missed.
// original holds the row as read, every result column. Throws Exception when
// a change cannot be written (a read-only column, one column changed twice to
// different values).
UpdateStatement planUpdate(const TableName& table, const std::vector<ColumnOrigin>& columns,
                           const std::vector<FieldValue>& original,
                           const std::vector<int>& keyFields,
                           const std::vector<FieldChange>& changes, const SqlDialect& dialect);

}  // namespace adodb
