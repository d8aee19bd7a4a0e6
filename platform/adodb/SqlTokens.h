#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adodb/SqlDialect.h"

// The lexical pieces of an SQL text that the core needs to see: words, quoted
// names, strings, parameter markers and single symbols. Blanks and comments
// are dropped, so nothing inside a string, a quoted name or a comment is ever
// taken for a marker or a keyword. The one scanner of the library; the
// dialect says how the engine spells strings, names and comments.
namespace adodb {

struct SqlToken {
    enum class Kind { Word, QuotedName, String, Number, NamedMarker, PositionalMarker, Symbol };
    Kind kind;
    std::size_t begin;  // offsets in the scanned text
    std::size_t end;

    std::string_view text(std::string_view sql) const { return sql.substr(begin, end - begin); }
};

// An unterminated string, name or comment runs to the end of the text; the
// engine reports it when the statement is prepared.
std::vector<SqlToken> tokenizeSql(std::string_view sql,
                                  const SqlDialect& dialect = SqlDialect::ansi());

// True when a Word token equals keyword, compared without regard to case.
bool isKeyword(std::string_view sql, const SqlToken& token, std::string_view keyword);

// A QuotedName token's name without its quotes, a doubled quote taken as one;
// a Word token's text as it stands.
std::string unquotedName(std::string_view sql, const SqlToken& token);

}  // namespace adodb
