#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Number of a test table; the tab index of the data page is the same number.
enum TableIndex : std::uint8_t {
    BranchesTable = 0,
    TellersTable = 1,
    AccountsTable = 2,
    HistoryTable = 3,
    NoTable = 4,
};

// "branches", "tellers", "accounts", "history"; empty for any other value.
std::string tableName(TableIndex table);

// 3, 4, 4, 6; -1 for any other value.
int columnCount(TableIndex table);

// Header of a column (1-based) of a test table; empty when there is none.
std::string columnName(TableIndex table, int column);

// The TPC-B layout at scale N: N branches, each with 10 tellers and 100000
// accounts; branch b holds tellers 10b..10b+9 and accounts 100000b..100000b+99999.
namespace tpcb {

inline constexpr std::uint32_t TellersPerBranch = 10;
inline constexpr std::uint32_t AccountsPerBranch = 100000;
// The largest scale whose account numbers fit the schema's signed 32-bit INTEGER.
inline constexpr std::uint32_t MaxScale = 21474;

// A scale written as a whole number from 1 to MaxScale; nullopt for anything else.
std::optional<std::uint32_t> parseScale(const std::string& text);

}  // namespace tpcb

// The tables' and columns' names, for the SQL statements and the grid headers.
namespace schema {

inline constexpr const char* Branches = "branches";
inline constexpr const char* Tellers = "tellers";
inline constexpr const char* Accounts = "accounts";
inline constexpr const char* History = "history";

inline constexpr const char* Bid = "Bid";
inline constexpr const char* Bbalance = "Bbalance";
inline constexpr const char* Remark = "Remark";
inline constexpr const char* Tid = "Tid";
inline constexpr const char* Tbalance = "Tbalance";
inline constexpr const char* Aid = "Aid";
inline constexpr const char* Abalance = "Abalance";
inline constexpr const char* Delta = "Delta";
inline constexpr const char* Time = "Time";

}  // namespace schema
