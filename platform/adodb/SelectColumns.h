#pragma once

#include <optional>
#include <string>
#include <vector>

// Widens the select list of a plain single-table SELECT, so that a data set can
// fetch key columns the statement does not name. Only the form
//   SELECT [ALL] list FROM table [[AS] alias] [WHERE ...] [ORDER BY ...] [LIMIT ...]
// qualifies: with DISTINCT, GROUP BY, set operators, joins or subqueries in the
// FROM clause the added columns would change which rows come back.
namespace adodb {

// The statement with ", <qualifier>.<column>" added for each quoted column,
// where the qualifier is the alias or the table as the text names it; nullopt
// when the statement is not of that form or names a table other than table.
std::optional<std::string> addSelectColumns(const std::string& sql, const std::string& table,
                                             const std::vector<std::string>& quotedColumns);

}  // namespace adodb
