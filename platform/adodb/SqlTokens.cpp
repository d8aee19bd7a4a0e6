/*
 * Cuts SQL text into tokens in one pass from left to right. At each position the first matching
 * branch wins, so the order of the branches is part of the rules: comments and strings are tried
 * before the words and symbols they begin with, and the dialect's flags switch branches on and
 * off. The helpers that skip strings and comments return the offset past them, or the end of the
 * text when they are not closed. Tokens hold offsets only, so whoever reads a token must pass the
 * same text again.
 */
#include "platform/adodb/SqlTokens.h"

#include <cctype>

#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

// Bytes from 0x80 up count as letters, which keeps a multi-byte UTF-8 name in one word. The cast
// is needed because the character functions are undefined for negative char values.
bool isWordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A dollar may continue a word but not start one, so a$1 is one word and holds no marker.
bool isWordChar(char c)
{
    return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Past a quoted run that starts at pos with its opening quote; a doubled
// closing quote stands for one, and with backslashes a backslash takes the
// next character as it is.
std::size_t skipQuoted(std::string_view sql, std::size_t pos, char close, bool backslashes)
{
    ++pos;
    while (pos < sql.size()) {
        // A backslash as the last character takes pos past the end, which is why an unclosed run
        // returns sql.size() and not pos.
        if (backslashes && sql[pos] == '\\') {
            pos += 2;
            continue;
        }
        if (sql[pos] == close) {
            if (pos + 1 < sql.size() && sql[pos + 1] == close) {
                pos += 2;
                continue;
            }
            return pos + 1;
        }
        ++pos;
    }
    return sql.size();
}

// The end of a SQLite variable whose sign is at pos, or pos when there is
// none. Besides name characters SQLite takes "::" and a "(...)" suffix from
// Tcl's variable syntax, and wants at least one name character.
std::size_t sqliteVariableEnd(std::string_view sql, std::size_t pos)
{
    // For $a::b(c) the scan counts a and b, steps over the double colon and ends after the
    // parenthesis: one variable of eight characters.
    std::size_t end = pos + 1;
    std::size_t nameChars = 0;
    while (end < sql.size()) {
        const char c = sql[end];
        if (isWordChar(c)) {
            ++nameChars;
            ++end;
        } else if (c == '(' && nameChars > 0) {
            while (end < sql.size() && !std::isspace(static_cast<unsigned char>(sql[end])) &&
                   sql[end] != ')')
                ++end;
            if (end < sql.size())
                ++end;
            break;
        } else if (c == ':' && end + 1 < sql.size() && sql[end + 1] == ':') {
            end += 2;
        } else {
            break;
        }
    }
    // A lone sign, or the first colon of ::int, has no name characters; returning pos lets the
    // caller try its later branches.
    return nameChars > 0 ? end : pos;
}

// The length of a dollar-quote opener ("$$" or "$tag$") at pos, or 0.
std::size_t dollarTag(std::string_view sql, std::size_t pos)
{
    std::size_t end = pos + 1;
    // A tag cannot start with a digit, so $1 is left to the numbered markers. The tag itself holds
    // no dollar, so the next one ends the opener: $fn$ gives 4.
    if (end < sql.size() && isWordStart(sql[end])) {
        while (end < sql.size() && (isWordStart(sql[end]) || isDigit(sql[end])))
            ++end;
    }
    return end < sql.size() && sql[end] == '$' ? end + 1 - pos : 0;
}

// Past a block comment whose "/*" is at pos. Only a nesting engine opens a
// second level inside: elsewhere "/*/" inside a comment ends it.
std::size_t skipBlockComment(std::string_view sql, std::size_t pos, bool nested)
{
    int depth = 1;
    pos += 2;
    while (pos < sql.size()) {
        if (nested && sql.compare(pos, 2, "/*") == 0) {
            ++depth;
            pos += 2;
        } else if (sql.compare(pos, 2, "*/") == 0) {
            pos += 2;
            if (--depth == 0)
                return pos;
        } else {
            ++pos;
        }
    }
    return sql.size();
}

std::size_t skipWord(std::string_view sql, std::size_t pos)
{
    while (pos < sql.size() && isWordChar(sql[pos]))
        ++pos;
    return pos;
}

}  // namespace

std::vector<SqlToken> tokenizeSql(std::string_view sql, const SqlDialect& dialect)
{
    std::vector<SqlToken> tokens;
    std::size_t pos = 0;
    const std::size_t n = sql.size();
    // A '\0' past the end lets the branches look ahead without testing the length themselves.
    auto next = [&](std::size_t offset) { return pos + offset < n ? sql[pos + offset] : '\0'; };
    while (pos < n) {
        const char c = sql[pos];
        const std::size_t start = pos;
        // The end offset is pos at the time of the call, so a branch must move pos before it calls
        // add.
        auto add = [&](SqlToken::Kind kind) { tokens.push_back({kind, start, pos}); };
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos;
        } else if ((c == '-' && next(1) == '-' &&
                    (!dialect.dashCommentNeedsBlank || next(2) == '\0' ||
                     std::isspace(static_cast<unsigned char>(next(2))))) ||
                   (c == '#' && dialect.hashComments)) {
            // MySQL reads 5--3 as 5 minus -3, so in that dialect two dashes open a comment only
            // before a blank or the end of the text.
            while (pos < n && sql[pos] != '\n')
                ++pos;
        } else if (c == '/' && next(1) == '*') {
            pos = skipBlockComment(sql, pos, dialect.nestedBlockComments);
        } else if (c == '\'') {
            pos = skipQuoted(sql, pos, '\'', dialect.backslashEscapes);
            add(SqlToken::Kind::String);
        } else if ((c == 'E' || c == 'e') && next(1) == '\'' && dialect.escapeStringPrefix) {
            // The quote stands one past the E. This branch comes before the one for words, which
            // would otherwise take the E alone and leave the string to be read without its
            // backslash escapes.
            pos = skipQuoted(sql, pos + 1, '\'', true);
            add(SqlToken::Kind::String);
        } else if (c == '"') {
            pos =
                skipQuoted(sql, pos, '"', dialect.doubleQuotedStrings && dialect.backslashEscapes);
            add(dialect.doubleQuotedStrings ? SqlToken::Kind::String : SqlToken::Kind::QuotedName);
        } else if (c == '`' && dialect.backtickNames) {
            pos = skipQuoted(sql, pos, '`', false);
            add(SqlToken::Kind::QuotedName);
        } else if (c == '[' && dialect.bracketNames) {
            const std::size_t close = sql.find(']', pos + 1);
            pos = close == std::string_view::npos ? n : close + 1;
            add(SqlToken::Kind::QuotedName);
        } else if (c == '$' && dialect.dollarQuotedStrings && dollarTag(sql, pos) != 0) {
            // The closing tag must repeat the opener exactly, so $a$ x $b$ y $a$ is one string.
            const std::size_t tagLength = dollarTag(sql, pos);
            const std::size_t close = sql.find(sql.substr(pos, tagLength), pos + tagLength);
            pos = close == std::string_view::npos ? n : close + tagLength;
            add(SqlToken::Kind::String);
        } else if (c == '$' && dialect.numberedMarkers && isDigit(next(1))) {
            ++pos;
            while (pos < n && isDigit(sql[pos]))
                ++pos;
            add(SqlToken::Kind::PositionalMarker);
        } else if (c == '?') {
            ++pos;
            while (dialect.sqliteMarkers && pos < n && isDigit(sql[pos]))
                ++pos;
            add(SqlToken::Kind::PositionalMarker);
        } else if (dialect.sqliteMarkers && (c == ':' || c == '@' || c == '$' || c == '#') &&
                   sqliteVariableEnd(sql, pos) != pos) {
            pos = sqliteVariableEnd(sql, pos);
            add(SqlToken::Kind::NamedMarker);
        } else if (c == ':' && next(1) == ':') {
            pos += 2;  // a cast, never a marker
            add(SqlToken::Kind::Symbol);
        } else if (c == ':' && !dialect.sqliteMarkers && isWordStart(next(1))) {
            pos = skipWord(sql, pos + 2);
            add(SqlToken::Kind::NamedMarker);
        } else if (isWordStart(c)) {
            pos = skipWord(sql, pos);
            add(SqlToken::Kind::Word);
        } else if (isDigit(c) || (c == '.' && isDigit(next(1)))) {
            // Digits, a fraction and an exponent with its sign: 1.5e-3 is one number.
            ++pos;
            // A sign belongs to the number only right after an e, so 1-2 still gives three tokens.
            while (pos < n) {
                const char d = sql[pos];
                if (std::isalnum(static_cast<unsigned char>(d)) || d == '.' || d == '_')
                    ++pos;
                else if ((d == '+' || d == '-') && (sql[pos - 1] == 'e' || sql[pos - 1] == 'E'))
                    ++pos;
                else
                    break;
            }
            add(SqlToken::Kind::Number);
        } else {
            ++pos;
            add(SqlToken::Kind::Symbol);
        }
    }
    return tokens;
}

bool isKeyword(std::string_view sql, const SqlToken& token, std::string_view keyword)
{
    return token.kind == SqlToken::Kind::Word && sameText(token.text(sql), keyword);
}

std::string unquotedName(std::string_view sql, const SqlToken& token)
{
    const std::string_view text = token.text(sql);
    if (token.kind != SqlToken::Kind::QuotedName || text.size() < 2)
        return std::string(text);
    const char close = text[0] == '[' ? ']' : text[0];
    std::string_view inner = text.substr(1);
    // A name that ran to the end of the text may lack its closing quote, so the quote is dropped
    // only when present.
    if (!inner.empty() && inner.back() == close)
        inner.remove_suffix(1);
    // For "a""b" the inner text is a""b; the second quote of the pair is skipped and the name is
    // a"b.
    std::string name;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        name += inner[i];
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close)
            ++i;
    }
    return name;
}

}  // namespace adodb
