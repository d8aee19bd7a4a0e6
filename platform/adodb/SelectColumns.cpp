/*
 * Reads just enough of a SELECT to tell which table and columns its rows come from, returning
 * nullopt for the shapes it refuses. The parser finds the outer FROM first, then reads the table
 * and alias after it, and last the list before it, since a qualifier in the list can be checked
 * only once the alias is known. Its offset and spelled qualifier let columns be inserted without
 * rewriting the rest of the text, and its column names fill in origins that a driver left blank.
 */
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
constexpr std::array<std::string_view, 12> refused = {"DISTINCT",  "GROUP",  "HAVING",  "UNION",
                                                      "INTERSECT", "EXCEPT", "JOIN",    "WINDOW",
                                                      "VALUES",    "WITH",   "NATURAL", "INTO"};

// Words that may follow the table (and its alias) of a plain SELECT.
constexpr std::array<std::string_view, 6> tails = {"WHERE",  "ORDER", "LIMIT",
                                                   "OFFSET", "FETCH", "FOR"};

template <std::size_t N>
bool isOneOf(std::string_view sql, const SqlToken& token,
             const std::array<std::string_view, N>& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return isKeyword(sql, token, word); });
}

bool isName(const SqlToken& token)
{
    return token.kind == Kind::Word || token.kind == Kind::QuotedName;
}

// The column a select-list item names when it is [qualifier.]name and nothing
// else; empty otherwise.
std::string bareColumn(std::string_view sql, const std::vector<SqlToken>& item,
                       const std::string& table, const std::string& alias)
{
    if (item.size() == 1 && isName(item[0]))
        return unquotedName(sql, item[0]);
    // Once a table has an alias, only the alias can qualify its columns, so the table name is
    // compared only when there is none: in FROM orders o, o.id gives id and orders.id gives
    // nothing.
    if (item.size() == 3 && isName(item[0]) && item[1].text(sql) == "." && isName(item[2])) {
        const std::string qualifier = unquotedName(sql, item[0]);
        if (sameText(qualifier, alias.empty() ? table : alias))
            return unquotedName(sql, item[2]);
    }
    return {};
}

}  // namespace

std::optional<PlainSelect> parsePlainSelect(const std::string& sql, const SqlDialect& dialect)
{
    std::vector<SqlToken> tokens = tokenizeSql(sql, dialect);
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
        // Words inside parentheses belong to a function call or a subquery: the FROM in
        // EXTRACT(YEAR FROM d) is not the statement's own. The semicolon test stands above this
        // line, so it holds at any depth.
        if (depth != 0)
            continue;
        if (isOneOf(sql, tokens[i], refused))
            return std::nullopt;
        if (from == 0 && isKeyword(sql, tokens[i], "FROM"))
            from = i;
    }
    // At least one token must stand between SELECT and FROM, hence index 2 or more. With
    // unbalanced parentheses the FROM found may not be the outer one.
    if (from < 2 || depth != 0)
        return std::nullopt;

    // The table, perhaps qualified, then perhaps an alias.
    PlainSelect select;
    std::size_t i = from + 1;
    if (i >= tokens.size() || !isName(tokens[i]))
        return std::nullopt;
    std::vector<std::string> parts{unquotedName(sql, tokens[i])};
    std::size_t tableToken = i++;
    while (i + 1 < tokens.size() && tokens[i].text(sql) == "." && isName(tokens[i + 1])) {
        parts.push_back(unquotedName(sql, tokens[i + 1]));
        tableToken = i + 1;
        i += 2;
    }
    if (parts.size() > 3)
        return std::nullopt;
    select.table.table = parts.back();
    if (parts.size() == 2)
        select.table.schema = parts[0];
    if (parts.size() == 3) {
        select.table.catalog = parts[0];
        select.table.schema = parts[1];
    }
    select.qualifier =
        sql.substr(tokens[from + 1].begin, tokens[tableToken].end - tokens[from + 1].begin);
    std::string alias;
    if (i < tokens.size() && isKeyword(sql, tokens[i], "AS"))
        ++i;
    // A bare word here is an alias unless it starts a clause. A quoted "ORDER" is taken as an
    // alias, since isKeyword matches only Word tokens.
    if (i < tokens.size() && isName(tokens[i]) && !isOneOf(sql, tokens[i], tails)) {
        select.qualifier = std::string(tokens[i].text(sql));
        alias = unquotedName(sql, tokens[i]);
        ++i;
    }
    if (i < tokens.size() && !isOneOf(sql, tokens[i], tails))
        return std::nullopt;

    // The select list, item by item.
    std::size_t first = 1;
    if (isKeyword(sql, tokens[first], "ALL"))
        ++first;
    std::vector<SqlToken> item;
    depth = 0;
    for (std::size_t k = first; k <= from; ++k) {
        const std::string_view text = tokens[k].text(sql);
        // The FROM token acts as a last comma, so the final item is closed in the same place.
        // Commas inside parentheses stay in their item, as in f(a, b).
        if (k == from || (depth == 0 && text == ",")) {
            if (item.size() == 1 && item[0].text(sql) == "*" && first + 1 == from)
                select.allColumns = true;
            else
                select.columns.push_back(bareColumn(sql, item, select.table.table, alias));
            item.clear();
            continue;
        }
        if (text == "(")
            ++depth;
        else if (text == ")")
            --depth;
        item.push_back(tokens[k]);
    }
    // This is the end of the last list token, before any blanks and comments, so inserted text
    // cannot land inside a line comment that stands before FROM.
    select.listEnd = tokens[from - 1].end;
    return select;
}

std::optional<std::string> addSelectColumns(const std::string& sql, const std::string& table,
                                            const std::vector<std::string>& quotedColumns,
                                            const SqlDialect& dialect)
{
    const std::optional<PlainSelect> select = parsePlainSelect(sql, dialect);
    if (!select || !sameText(select->table.table, table))
        return std::nullopt;
    std::string added;
    for (const std::string& column : quotedColumns)
        added += ", " + select->qualifier + "." + column;
    // SELECT a FROM t has listEnd 8, and adding id gives SELECT a, t.id FROM t. The new columns
    // come last, so the existing ones keep their positions.
    return sql.substr(0, select->listEnd) + added + sql.substr(select->listEnd);
}

std::vector<ColumnOrigin> provenOrigins(const std::vector<ColumnOrigin>& reported,
                                        const PlainSelect& select)
{
    std::vector<ColumnOrigin> origins = reported;
    for (std::size_t i = 0; i < origins.size(); ++i) {
        ColumnOrigin& origin = origins[i];
        if (!origin.table.table.empty()) {
            // A column reported from a different table, such as one behind a view that the text
            // names, keeps only its name and so has no base to write to.
            if (!sameText(origin.table.table, select.table.table))
                origin = ColumnOrigin{origin.name, {}, {}};
            // A driver that reports no schema leaves the one the text names, so
            // the UPDATE reaches the same table as the statement did.
            else if (origin.table.catalog.empty() && origin.table.schema.empty())
                origin.table = select.table;
            continue;
        }
        // Under a lone star the result name serves as the column name. Otherwise item and result
        // column are paired by position and must also agree by name, because an item such as t.*
        // expands to several columns and shifts those after it.
        if (select.allColumns)
            origin.baseColumn = origin.name;
        else if (i < select.columns.size() && !select.columns[i].empty() &&
                 sameText(select.columns[i], origin.name))
            origin.baseColumn = select.columns[i];
        if (!origin.baseColumn.empty())
            origin.table = select.table;
    }
    return origins;
}

}  // namespace adodb
