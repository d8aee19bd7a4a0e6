#include "platform/adodb/providers/postgresql/PostgresqlCopyTarget.h"

#include <charconv>

#include "platform/adodb/SqlDialect.h"
#include "platform/adodb/SqlTokens.h"

namespace adodb {

namespace {

bool isName(const SqlToken& token)
{
    return token.kind == SqlToken::Kind::Word || token.kind == SqlToken::Kind::QuotedName;
}

bool isSymbol(std::string_view sql, const SqlToken& token, char symbol)
{
    return token.kind == SqlToken::Kind::Symbol && token.text(sql) == std::string_view(&symbol, 1);
}

}  // namespace

std::optional<PostgresqlCopyTarget> PostgresqlCopyTarget::of(std::string_view sql)
{
    const std::vector<SqlToken> tokens = tokenizeSql(sql, SqlDialect::postgresql());
    std::size_t at = 0;
    const auto next = [&]() -> const SqlToken* {
        return at < tokens.size() ? &tokens[at++] : nullptr;
    };
    const SqlToken* token = next();
    if (!token || !isKeyword(sql, *token, "INSERT") || !(token = next()) ||
        !isKeyword(sql, *token, "INTO"))
        return std::nullopt;

    // [schema .] table
    const SqlToken* first = next();
    if (!first || !isName(*first))
        return std::nullopt;
    const SqlToken* last = first;
    token = next();
    if (token && isSymbol(sql, *token, '.')) {
        last = next();
        if (!last || !isName(*last))
            return std::nullopt;
        token = next();
    }
    PostgresqlCopyTarget target;
    target.table = std::string(sql.substr(first->begin, last->end - first->begin));

    // ( column, ... )
    if (!token || !isSymbol(sql, *token, '('))
        return std::nullopt;
    std::string columns;
    std::size_t columnCount = 0;
    for (;;) {
        const SqlToken* column = next();
        if (!column || !isName(*column))
            return std::nullopt;
        columns += (columnCount++ > 0 ? ", " : "") + std::string(column->text(sql));
        token = next();
        if (token && isSymbol(sql, *token, ')'))
            break;
        if (!token || !isSymbol(sql, *token, ','))
            return std::nullopt;
    }

    // VALUES ( $n, ... ), each marker once, as many as columns
    if (!(token = next()) || !isKeyword(sql, *token, "VALUES") || !(token = next()) ||
        !isSymbol(sql, *token, '('))
        return std::nullopt;
    std::vector<bool> used(columnCount, false);
    for (;;) {
        const SqlToken* marker = next();
        if (!marker || marker->kind != SqlToken::Kind::PositionalMarker)
            return std::nullopt;
        const std::string_view text = marker->text(sql);
        int number = 0;
        const auto [end, error] =
            std::from_chars(text.data() + 1, text.data() + text.size(), number);
        if (text.front() != '$' || error != std::errc() || end != text.data() + text.size() ||
            number < 1 || static_cast<std::size_t>(number) > columnCount || used[number - 1])
            return std::nullopt;
        used[number - 1] = true;
        target.parameterOfColumn.push_back(number - 1);
        token = next();
        if (token && isSymbol(sql, *token, ')'))
            break;
        if (!token || !isSymbol(sql, *token, ','))
            return std::nullopt;
    }
    if (target.parameterOfColumn.size() != columnCount)
        return std::nullopt;
    if (at < tokens.size() && isSymbol(sql, tokens[at], ';'))
        ++at;
    if (at != tokens.size())
        return std::nullopt;
    target.copy = "COPY " + target.table + " (" + columns + ") FROM STDIN";
    return target;
}

}  // namespace adodb
