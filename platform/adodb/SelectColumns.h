#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/SqlDialect.h"
#include "platform/adodb/driver/Driver.h"

// The plain single-table SELECT, read from the statement's text:
//   SELECT [ALL] list FROM [qualifier.]table [[AS] alias] [WHERE ...] [ORDER BY ...] [LIMIT ...]
// With DISTINCT, GROUP BY, set operators, joins or subqueries in the FROM clause
// the rows are not those of one table instance, and added columns would change
// which rows come back.
namespace adodb {

struct PlainSelect {
    TableName table;  // as the text names it; a qualifier goes into schema
    // Per select-list item, the column it names when it is a bare column of the
    // table (perhaps qualified by the table or its alias) under its own name;
    // empty for anything else. A lone "*" gives allColumns instead.
    std::vector<std::string> columns;
    bool allColumns = false;
    std::string qualifier;    // the alias, or the table as the text spells it
    std::size_t listEnd = 0;  // offset just past the select list
};

std::optional<PlainSelect> parsePlainSelect(const std::string& sql, const SqlDialect& dialect);

// The statement with ", <qualifier>.<column>" added for each quoted column;
// nullopt when the statement is not a plain SELECT of a table named table.
std::optional<std::string> addSelectColumns(const std::string& sql, const std::string& table,
                                            const std::vector<std::string>& quotedColumns,
                                            const SqlDialect& dialect = SqlDialect::ansi());

// Origins the select list proves where the engine reports none: for a plain
// SELECT, the table it names and each bare column's name (every column under
// "*"); columns already reported are kept when they name that table.
std::vector<ColumnOrigin> provenOrigins(const std::vector<ColumnOrigin>& reported,
                                        const PlainSelect& select);

}  // namespace adodb
