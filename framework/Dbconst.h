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

// The shared texts. Schema names serve the SQL statements and the grid headers.
namespace texts {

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

inline constexpr const char* ConnTestOk = "Test připojení proběhl úspěšně.";
inline constexpr const char* ConnTestFailed = "Test připojení selhal.";
inline constexpr const char* ConnectFailed =
    "Připojení na datový zdroj selhalo, zkontrolujte prosím nastavení.";
inline constexpr const char* TablesDropped = "Testovací tabulky byly smazány.";
inline constexpr const char* TablesCreated = "Testovací tabulky byly vytvořeny.";
inline constexpr const char* DataGenerated = "Testovací tabulky byly naplněny zkušebními daty.";
inline constexpr const char* DataCleared = "Testovací tabulky byly vyprázdněny.";
inline constexpr const char* ConflictType0Descr =
    "Bude proveden výběr dvou množin dat, kde obě budou obsahovat stejný řádek a ten se "
    "pokusíme změnit v obou množinách.";
inline constexpr const char* ConflictType1Descr =
    "Bude proveden výběr dvou množin dat, z nichž jedna bude obsahovat několik řádků a druhá "
    "bude obsahovat jen jeden řádek, který je i v druhé množině. Tento společný řádek se "
    "pokusíme se změnit v obou množinách.";
inline constexpr const char* TestFinished = "Test byl dokončen";
inline constexpr const char* TablesEmptyOrMissing =
    "Tabulky jsou prázdné nebo neexistují. Pro běh tohoto testu je potřeba nejprve tabulky "
    "naplnit zkušebními daty.";
inline constexpr const char* NotConnected = "Komunikátor není připojen k datovému zdroji.";
inline constexpr const char* UnprepareFailed = "Chyba funkce unprepareTableForBrowsing.";

inline constexpr const char* OpConnect = "Připojení k datovému zdroji";
inline constexpr const char* OpDisconnect = "Odpojení od datového zdroje";
inline constexpr const char* OpCanCreateTables = "Test na schopnost vytvoření testovacích tabulek";
inline constexpr const char* OpCanDropTables = "Test na schopnost zrušení testovacích tabulek";
inline constexpr const char* OpIsReadOnly = "Testování, zda je datový zdroj pouze pro čtení";
inline constexpr const char* OpCreateTables = "Vytvoření testovacích tabulek";
inline constexpr const char* OpDropTables = "Zrušení testovacích tabulek";
inline constexpr const char* OpTablesExist = "Test na existenci testovacích tabulek";
inline constexpr const char* OpGenerateData = "Generování zkušebních dat";
inline constexpr const char* OpClearData = "Mazání dat z tabulek";
inline constexpr const char* OpDataExist = "Test na existenci dat v testovacích tabulkách";
inline constexpr const char* OpTestConcurrentEdit = "Test konfliktu současné editace z více vláken";
inline constexpr const char* OpShowErrors = "Výpis chybových hlášení";
inline constexpr const char* OpPrepareTable = "Předpřipravení tabulky pro prohlížení";
inline constexpr const char* OpGetCellData = "Získání dat pro buňku";
inline constexpr const char* OpUnprepareTable =
    "Uvolnění zdrojů použitých na předpřipravení tabulky";
inline constexpr const char* OpLoadTest = "Zátěžový test";
inline constexpr const char* OpGetInfo = "Získání informací o použité databázové vrstvě a ovladači";

inline constexpr const char* Error = "Error";

}  // namespace texts
