#include "platform/adodb/providers/odbc/OdbcConnection.h"

#include <sqlext.h>

#include <algorithm>
#include <utility>

#include "platform/adodb/providers/odbc/OdbcError.h"
#include "platform/adodb/providers/odbc/OdbcHandle.h"
#include "platform/adodb/providers/odbc/OdbcSession.h"
#include "platform/adodb/providers/odbc/OdbcStatement.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Text.h"

namespace adodb::odbc {

namespace {

std::string textInfo(SQLHDBC dbc, SQLUSMALLINT type) {
    std::string value(256, '\0');
    SQLSMALLINT length = 0;
    checkOdbc(SQLGetInfo(dbc, type, value.data(), static_cast<SQLSMALLINT>(value.size()), &length),
              SQL_HANDLE_DBC, dbc, "SQLGetInfo");
    value.resize(std::char_traits<char>::length(value.c_str()));
    return value;
}

// Christian Werner's SQLite ODBC drivers report a column's label as its base
// column, so "SELECT Remark AS Bid FROM accounts" would claim to come from Bid:
// their origins are not used and their data sets stay read-only.
bool reportsLabelAsBaseColumn(const std::string& driverFile) {
    return driverFile.find("sqlite3odbc") != std::string::npos ||
           driverFile.find("sqliteodbc") != std::string::npos;
}

}  // namespace

OdbcConnection::OdbcConnection(const std::string& connectionString)
    : session_(std::make_shared<OdbcSession>(connectionString)) {
    // One character, or a blank from a driver that does not quote names.
    const std::string quote = textInfo(session_->dbc(), SQL_IDENTIFIER_QUOTE_CHAR);
    if (quote.size() == 1 && quote != " ") {
        quote_ = quote.front();
    }
    trustOrigins_ = !reportsLabelAsBaseColumn(textInfo(session_->dbc(), SQL_DRIVER_NAME));
}

OdbcConnection::~OdbcConnection() = default;

std::unique_ptr<DriverStatement> OdbcConnection::prepare(const std::string& sql,
                                                         int parameterCount) {
    return std::make_unique<OdbcStatement>(session_, sql, parameterCount, trustOrigins_);
}

std::string OdbcConnection::marker(int) const { return "?"; }

std::string OdbcConnection::quoteIdentifier(const std::string& name) const {
    if (quote_ == '\0') {
        return name;
    }
    return quote_ + doubledQuotes(name, quote_) + quote_;
}

void OdbcConnection::begin() {
    if (!session_->autocommit()) {
        throw Exception("ODBC: a transaction is already open");
    }
    session_->setAutocommit(false);
}

void OdbcConnection::commit() {
    checkOdbc(SQLEndTran(SQL_HANDLE_DBC, session_->dbc(), SQL_COMMIT), SQL_HANDLE_DBC,
              session_->dbc(), "SQLEndTran(SQL_COMMIT)");
    session_->setAutocommit(true);
}

void OdbcConnection::rollback() {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, session_->dbc(), SQL_ROLLBACK);
    std::string diagnostics;
    if (!SQL_SUCCEEDED(rc)) {
        diagnostics = odbcDiagnostics(SQL_HANDLE_DBC, session_->dbc());
    }
    // Back to autocommit even when the rollback failed: the driver has ended or
    // lost the transaction either way.
    session_->setAutocommit(true);
    if (!SQL_SUCCEEDED(rc)) {
        throw Exception("ODBC SQLEndTran(SQL_ROLLBACK) failed:\n" + diagnostics);
    }
}

std::vector<std::string> OdbcConnection::primaryKey(const std::string& table) {
    OdbcHandle stmt(SQL_HANDLE_STMT, session_->dbc());
    checkOdbc(SQLPrimaryKeys(stmt.get(), nullptr, 0, nullptr, 0,
                             reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), SQL_NTS),
              SQL_HANDLE_STMT, stmt.get(), "SQLPrimaryKeys");
    std::vector<std::pair<SQLSMALLINT, std::string>> columns;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA) {
            break;
        }
        checkOdbc(rc, SQL_HANDLE_STMT, stmt.get(), "SQLFetch");
        char name[512] = {};
        SQLLEN nameLength = 0;
        SQLSMALLINT sequence = 0;
        SQLLEN sequenceLength = 0;
        // COLUMN_NAME and KEY_SEQ of the catalog result.
        checkOdbc(SQLGetData(stmt.get(), 4, SQL_C_CHAR, name, sizeof name, &nameLength),
                  SQL_HANDLE_STMT, stmt.get(), "SQLGetData");
        checkOdbc(SQLGetData(stmt.get(), 5, SQL_C_SSHORT, &sequence, 0, &sequenceLength),
                  SQL_HANDLE_STMT, stmt.get(), "SQLGetData");
        columns.emplace_back(sequence, name);
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> key;
    for (auto& column : columns) {
        key.push_back(std::move(column.second));
    }
    return key;
}

}  // namespace adodb::odbc
