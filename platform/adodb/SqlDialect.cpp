/*
 * Sets the lexical flags of three engines on top of the ANSI defaults, and spells markers and
 * quoted names from them. Each factory sets only what differs, so a flag it leaves out stays false
 * and the identifier quote stays the double quote except for MySQL.
 */
#include "platform/adodb/SqlDialect.h"

#include "platform/sysutils/Text.h"

namespace adodb {

SqlDialect SqlDialect::sqlite()
{
    SqlDialect dialect;
    // Backtick and bracket names are only recognised when read; names written out still use the
    // double quote.
    dialect.backtickNames = true;
    dialect.bracketNames = true;
    dialect.sqliteMarkers = true;
    return dialect;
}

SqlDialect SqlDialect::postgresql()
{
    SqlDialect dialect;
    dialect.dollarQuotedStrings = true;
    dialect.escapeStringPrefix = true;
    dialect.nestedBlockComments = true;
    dialect.numberedMarkers = true;
    return dialect;
}

SqlDialect SqlDialect::mysql()
{
    SqlDialect dialect;
    dialect.backslashEscapes = true;
    dialect.doubleQuotedStrings = true;
    dialect.backtickNames = true;
    dialect.hashComments = true;
    dialect.dashCommentNeedsBlank = true;
    dialect.identifierQuote = '`';
    return dialect;
}

std::string SqlDialect::marker(int index) const
{
    // Markers count from 1 while parameters count from 0, so index 2 gives $3.
    return numberedMarkers ? "$" + std::to_string(index + 1) : std::string("?");
}

std::string SqlDialect::quoteIdentifier(const std::string& name) const
{
    if (identifierQuote == '\0')
        return name;
    return identifierQuote + doubledQuotes(name, identifierQuote) + identifierQuote;
}

}  // namespace adodb
