#pragma once

#include <string>

// What a driver tells the core about its engine's SQL: how it spells strings,
// quoted names and comments (so the scanner never takes their insides for a
// marker or a keyword), its parameter markers and its identifier quote.
namespace adodb {

struct SqlDialect {
    // PostgreSQL: $tag$ ... $tag$ strings, E'...' strings with backslash
    // escapes, nested block comments and $n markers.
    bool dollarQuotedStrings = false;
    bool escapeStringPrefix = false;
    bool nestedBlockComments = false;
    bool numberedMarkers = false;  // $1, $2, ... in place of "?"
    // MySQL and MariaDB: backslash escapes in every string, "..." as a string,
    // `name`, "# ..." comments, and "--" as a comment only before a blank.
    bool backslashEscapes = false;
    bool doubleQuotedStrings = false;
    bool backtickNames = false;
    bool hashComments = false;
    bool dashCommentNeedsBlank = false;
    // SQLite: `name` and [name] as quoted names; @name, $name and #name as
    // named markers and ?NNN as a positional one besides ":name" and "?".
    bool bracketNames = false;
    bool sqliteMarkers = false;
    // The character that quotes a name; '\0' when the engine has none, and
    // names then go out as they are.
    char identifierQuote = '"';

    static SqlDialect ansi() { return {}; }
    static SqlDialect sqlite();
    static SqlDialect postgresql();
    static SqlDialect mysql();

    // The marker of parameter index (from 0): "?" or "$1".
    std::string marker(int index) const;
    std::string quoteIdentifier(const std::string& name) const;
};

}  // namespace adodb
