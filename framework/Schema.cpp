#include "framework/Schema.h"

#include <array>
#include <charconv>

namespace {

struct TableSchema {
    const char* name;
    std::array<const char*, 6> columns;
    int columnCount;
};

using namespace schema;

constexpr std::array<TableSchema, 4> schema{{
    {Branches, {Bid, Bbalance, Remark}, 3},
    {Tellers, {Tid, Bid, Tbalance, Remark}, 4},
    {Accounts, {Aid, Bid, Abalance, Remark}, 4},
    {History, {Tid, Bid, Aid, Delta, Time, Remark}, 6},
}};

const TableSchema* find(TableIndex table)
{
    return table < schema.size() ? &schema[table] : nullptr;
}

}  // namespace

std::string tableName(TableIndex table)
{
    const TableSchema* s = find(table);
    return s ? s->name : "";
}

int columnCount(TableIndex table)
{
    const TableSchema* s = find(table);
    return s ? s->columnCount : -1;
}

std::string columnName(TableIndex table, int column)
{
    const TableSchema* s = find(table);
    if (!s || column < 1 || column > s->columnCount)
        return "";
    return s->columns[static_cast<std::size_t>(column - 1)];
}

std::optional<std::uint32_t> tpcb::parseScale(const std::string& text)
{
    std::uint32_t scale = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, scale);
    if (error != std::errc() || ptr != end || scale < 1 || scale > MaxScale)
        return std::nullopt;
    return scale;
}
