#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <mysql.h>

#include "platform/adodb/Variant.h"

namespace adodb {

// A prepared statement's text with its values written in as literals, so that
// several statements can go to the server as one text. Only a text without
// quotes, comments, backslashes or semicolons qualifies: in it every "?"
// outside a backquoted name is a marker, whatever the SQL mode. Integers are
// written exactly, a real in the shortest form that reads back as the same
// double, text through the connector's escaping for the connection's
// character set and SQL mode, a blob in hexadecimal. A value that cannot be
// written so (a real that is not finite, text that is not UTF-8, a value too
// long for one text) is refused, and its execution goes as a prepared one.
class MariadbTextForm {
public:
    // Null when sql does not qualify or holds other than parameterCount markers.
    static std::optional<MariadbTextForm> of(std::string_view sql, unsigned long parameterCount);

    // Appends the text with values to out; false, and out as it was, when a
    // value cannot be written exactly. Precondition: one value per marker.
    bool render(MYSQL* connection, const std::vector<Variant>& values, std::string& out) const;

    // The longest text or blob written as a literal.
    static constexpr std::size_t maxValueBytes = 1 << 16;

private:
    MariadbTextForm(std::string_view sql, std::vector<std::size_t> markers);

    static bool appendValue(MYSQL* connection, const Variant& value, std::string& out);

    std::string sql_;
    std::vector<std::size_t> markers_;  // offsets of the markers in sql_
};

}  // namespace adodb
