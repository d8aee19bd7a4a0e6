#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/SqlDialect.h"
#include "platform/adodb/driver/Driver.h"

// Where a data set finds the key of the table it writes to. Pure functions of
// what the engine reported, so every rule is tested without a data source.
namespace adodb {

struct KeyColumns {
    std::vector<int> fields;             // per key column its result column, in key order
    std::optional<std::string> widened;  // the statement with the key columns it lacks added
    std::string readOnlyReason;          // set when the rows cannot be written back
};

// The key's places among the columns of sql, which reads table. A key column
// the statement does not select is added behind its own columns (widened),
// when only columns of the table stand beside it: an aggregate would make the
// key's value that of some arbitrary row.
KeyColumns findKeyColumns(const std::string& sql, const std::vector<ColumnOrigin>& columns,
                          const TableName& table, const std::vector<std::string>& key,
                          const SqlDialect& dialect);

// After widened ran: columns gains its added columns and keys their places,
// or the reason why they are not the table's key. instances and
// widenedInstances are the table instances of the two runs as the engine
// planned them (-1 when it cannot tell).
void placeFetchedKey(KeyColumns& keys, std::vector<ColumnOrigin>& columns,
                     const std::vector<ColumnOrigin>& widenedColumns, int instances,
                     int widenedInstances, const TableName& table,
                     const std::vector<std::string>& key, const SqlDialect& dialect);

}  // namespace adodb
