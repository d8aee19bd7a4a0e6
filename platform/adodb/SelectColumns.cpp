#include "platform/adodb/SelectColumns.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/adodb/SqlTokens.h"
#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

using Kind = SqlToken::Kind;

// Words that, anywhere outside parentheses, make the rows depend on the select list
// or on more than one table.
constexpr std::array<std::string_view, 12> refused = {
    "DISTINCT", "GROUP",  "HAVING", "UNION", "INTERSECT", "EXCEPT",
    "JOIN",     "WINDOW", "VALUES", "WITH",  "NATURAL",   "INTO"};

// Words that may follow the table (and its alias) of a plain SELECT.
constexpr std::array<std::string_view, 6> tails = {"WHERE", "ORDER", "LIMIT",
                                                   "OFFSET", "FETCH", "FOR"};

template <std::size_t N>
bool isOneOf(std::string_view sql, const SqlToken& token, const std::array<std::string_view, N>& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return isKeyword(sql, token, word); });
}

bool isName(const SqlToken& token)
{
    return token.kind == Kind::Word || token.kind == Kind::QuotedName;
}

std::string unquoted(std::string_view sql, const SqlToken& token)
{
    std::string_view text = token.text(sql);
    if (token.kind != Kind::QuotedName)
        return std::string(text);
    std::string name;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        name += text[i];
        if (text[i] == '"')
            ++i;
    }
    return name;
}

}  // namespace

std::optional<std::string> addSelectColumns(const std::string& sql, const std::string& table,
                                            const std::vector<std::string>& quotedColumns)
{
    std::vector<SqlToken> tokens = tokenizeSql(sql);
    while (!tokens.empty() && tokens.back().text(sql) == ";")
        tokens.pop_back();
    if (tokens.empty() || !isKeyword(sql, tokens[0], "SELECT"))
        return std::nullopt;

    std::size_t from = 0;
    int depth = 0;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string_view text = tokens[i].text(sql);
        if (text == "(")
            ++depth;
        else if (text == ")")
            --depth;
        else if (text == ";")
            return std::nullopt;
        if (depth != 0)
            continue;
        if (isOneOf(sql, tokens[i], refused))
            return std::nullopt;
        if (from == 0 && isKeyword(sql, tokens[i], "FROM"))
            from = i;
    }
    if (from < 2)
        return std::nullopt;

    // The table, perhaps schema-qualified, then perhaps an alias.
    std::size_t i = from + 1;
    if (i >= tokens.size() || !isName(tokens[i]))
        return std::nullopt;
    std::size_t tableToken = i++;
    while (i + 1 < tokens.size() && tokens[i].text(sql) == "." && isName(tokens[i + 1])) {
        tableToken = i + 1;
        i += 2;
    }
    if (!sameText(unquoted(sql, tokens[tableToken]), table))
        return std::nullopt;
    std::string qualifier(sql, tokens[from + 1].begin, tokens[tableToken].end - tokens[from + 1].begin);
    if (i < tokens.size() && isKeyword(sql, tokens[i], "AS"))
        ++i;
    if (i < tokens.size() && isName(tokens[i]) && !isOneOf(sql, tokens[i], tails)) {
        qualifier = std::string(tokens[i].text(sql));
        ++i;
    }
    if (i < tokens.size() && !isOneOf(sql, tokens[i], tails))
        return std::nullopt;

    std::string added;
    for (const std::string& column : quotedColumns)
        added += ", " + qualifier + "." + column;
    const std::size_t insertAt = tokens[from - 1].end;
    return sql.substr(0, insertAt) + added + sql.substr(insertAt);
}

}  // namespace adodb
