#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adodb {

// What a COPY needs to stand in for an INSERT whose values are all markers:
// "INSERT INTO t (a, b) VALUES ($2, $1)" becomes "COPY t (a, b) FROM STDIN"
// with parameter 2 in the first column and 1 in the second. Any other INSERT
// (a constant, an expression, DEFAULT, ON CONFLICT, RETURNING, several rows)
// has none.
struct PostgresqlCopyTarget {
    std::string table;                   // as the statement writes it, quotes and schema included
    std::string copy;                    // the COPY statement
    std::vector<int> parameterOfColumn;  // from 0

    static std::optional<PostgresqlCopyTarget> of(std::string_view sql);
};

}  // namespace adodb
