// The generation of 100000 accounts through the ODBC provider (a prepared
// TADOCommand, one transaction, one Execute per row, positional parameters)
// against a loop written on the ODBC API alone (prepare once, bind once,
// execute per row, one transaction), in the same run, for each ODBC driver
// named in the environment:
//   ZELTRIN_TEST_ODBC_SQLITE      e.g. Provider=ODBC;Driver={SQLite3};Database=/tmp/b.db
//   ZELTRIN_TEST_ODBC_POSTGRESQL  e.g. Provider=ODBC;Driver={PostgreSQL Unicode};Server=...
// Five rounds of each; the ratio is taken on the best processor time of this
// process (see BenchSupport.h), wall times beside it.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "BenchSupport.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/providers/odbc/OdbcConnectionString.h"
#include "platform/sysutils/Exception.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;

namespace {

constexpr std::uint32_t kAccounts = 100000;
// Equal to kAccounts, so i / kAccountsPerBranch is 0 for the whole range 0 to 99999 and each
// account gets Bid 0.
constexpr std::uint32_t kAccountsPerBranch = 100000;
// Each round runs both loops once, so one driver takes ten timed runs, 1000000 inserts in all.
constexpr int kRounds = 5;

const char* const kInsert = "INSERT INTO accounts (Aid, Bid, Abalance, Remark) VALUES (?, ?, ?, ?)";

void execute(TADOConnection& connection, const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(sql);
    command.Execute();
}

// Runs on a connection of its own, outside the timed calls. The table is kept if it exists, and
// the DELETE is what lets the next run insert Aid 0 to 99999 again without breaking the primary
// key.
void prepareTable(const std::string& connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    execute(connection,
            "CREATE TABLE IF NOT EXISTS accounts (Aid INTEGER PRIMARY KEY, Bid INTEGER, "
            "Abalance INTEGER, Remark VARCHAR(84))");
    execute(connection, "DELETE FROM accounts");
}

// The whole body is timed by compare, so connecting and preparing count here just as they do in
// generateRaw.
void generateThroughLayer(const std::string& connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    TADOCommand command;
    command.SetConnection(&connection);
    connection.BeginTrans();
    command.SetCommandText(kInsert);
    command.SetPrepared(true);
    for (std::uint32_t i = 0; i < kAccounts; ++i) {
        // Parameters counts from 0 while SQLBindParameter counts from 1. All four values are set
        // again for each row, the constant ones too, so that cost is part of what is measured
        // against the raw loop.
        command.Parameters(0).SetValue(i);
        command.Parameters(1).SetValue(i / kAccountsPerBranch);
        command.Parameters(2).SetValue(std::int32_t{0});
        command.Parameters(3).SetValue("filler");
        command.Execute();
    }
    command.SetPrepared(false);
    command.SetCommandText("");
    connection.CommitTrans();
}

// Type and handle must name the handle the call was made on, since the diagnostic is read from
// there. SQL_SUCCESS_WITH_INFO passes as success; otherwise only the text of the first record goes
// into the exception.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* call)
{
    if (SQL_SUCCEEDED(rc))
        return;
    SQLCHAR state[6] = {};
    // Zeroed so that the message ends in an empty string, not stray bytes, when the driver has no
    // record to give.
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    throw Exception(std::string(call) + " failed: " + reinterpret_cast<char*>(text));
}

void generateRaw(const std::string& odbcString)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version declared before a connection handle is allocated from the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    check(SQLDriverConnect(dbc, nullptr,
                           reinterpret_cast<SQLCHAR*>(const_cast<char*>(odbcString.c_str())),
                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    // With autocommit left on, each SQLExecute would be a transaction of its own. Switched off,
    // the first statement opens one that lasts until SQLEndTran.
    check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    check(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kInsert)), SQL_NTS),
          SQL_HANDLE_STMT, stmt, "SQLPrepare");
    // Binding stores the addresses of these variables, not their values, so they must stay alive
    // and in place until the last SQLExecute.
    SQLBIGINT aid = 0;
    SQLBIGINT bid = 0;
    SQLINTEGER balance = 0;
    char remark[] = "filler";
    // The length of "filler" without its terminating null. The numeric parameters pass no length
    // pointer because their C types have a fixed size and they are not NULL.
    SQLLEN remarkLength = 6;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &aid, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &bid, 0, nullptr);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &balance, 0,
                     nullptr);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 6, 0, remark, 6,
                     &remarkLength);
    for (std::uint32_t i = 0; i < kAccounts; ++i) {
        // Assigning is enough: the driver reads the bound variables at each SQLExecute. Balance
        // and remark keep their first values.
        aid = i;
        bid = i / kAccountsPerBranch;
        check(SQLExecute(stmt), SQL_HANDLE_STMT, stmt, "SQLExecute");
    }
    // Has to come before SQLDisconnect, which refuses to close a connection with a transaction
    // still open.
    check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "SQLEndTran");
    // Handles go in the reverse of their allocation: statement, connection (disconnected first),
    // environment.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void compare(const char* label, const std::string& connectionString)
{
    const ConnectionString properties = ConnectionString::parse(connectionString);
    // This first string serves only as input to odbcValueSyntax, whose answer decides how values
    // are written in the string that generateRaw connects with. Both are built once, before the
    // rounds, so the raw loop's time doesn't include the conversion.
    const std::string braced =
        adodb::odbcConnectionString(properties, adodb::OdbcValueSyntax::Braces);
    const std::string odbcString =
        adodb::odbcConnectionString(properties, adodb::odbcValueSyntax(braced));
    Timing layer;
    Timing raw;
    for (int round = 0; round < kRounds; ++round) {
        // Emptied before each of the two runs, as both insert the same keys; only the lambdas are
        // timed.
        prepareTable(connectionString);
        timeRun(raw, [&] { generateRaw(odbcString); });
        prepareTable(connectionString);
        timeRun(layer, [&] { generateThroughLayer(connectionString); });
    }
    // The last timed run leaves 100000 rows behind; this leaves the table empty.
    prepareTable(connectionString);
    reportRatio(label, layer, raw, 1.15);
}

}  // namespace

int main()
{
    return compareEachSource({{"ODBC SQLite", "ZELTRIN_TEST_ODBC_SQLITE"},
                              {"ODBC PostgreSQL", "ZELTRIN_TEST_ODBC_POSTGRESQL"}},
                             "Set ZELTRIN_TEST_ODBC_SQLITE or ZELTRIN_TEST_ODBC_POSTGRESQL.",
                             compare);
}
