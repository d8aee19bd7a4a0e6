#include "platform/adodb/providers/odbc/OdbcConnection.h"

#include <sqlext.h>

#include <algorithm>
#include <utility>

#include "platform/adodb/providers/odbc/OdbcError.h"
#include "platform/adodb/providers/odbc/OdbcHandle.h"
#include "platform/adodb/providers/odbc/OdbcSession.h"
#include "platform/adodb/providers/odbc/OdbcStatement.h"
#include "platform/sysutils/Text.h"
#include "platform/sysutils/UsageError.h"

namespace adodb {

OdbcConnection::OdbcConnection(const std::string& connectionString)
    : session_(std::make_shared<OdbcSession>(connectionString))
{
    // One character, or a blank from a driver that does not quote names.
    const std::string quote = session_->textInfo(SQL_IDENTIFIER_QUOTE_CHAR);
    if (quote.size() == 1 && quote != " ")
        quote_ = quote.front();
    // The SQLite ODBC drivers report a column's label as its base column, so
    // "SELECT Remark AS Bid FROM accounts" would claim to come from Bid: their
    // origins are not used and their data sets stay read-only.
    trustOrigins_ = !session_->sqliteDriver();
}

OdbcConnection::~OdbcConnection() = default;

std::unique_ptr<DriverStatement> OdbcConnection::prepareStatement(const std::string& sql, int)
{
    return std::make_unique<OdbcStatement>(session_, sql, trustOrigins_);
}

std::string OdbcConnection::quoteIdentifier(const std::string& name) const
{
    if (quote_ == '\0')
        return name;
    if (name.find('\0') != std::string::npos)
        throw EUsageError("An identifier cannot hold a NUL character.");
    return quote_ + doubledQuotes(name, quote_) + quote_;
}

void OdbcConnection::begin()
{
    if (!session_->autocommit())
        throw EUsageError("A transaction is already open on the ODBC connection.");
    session_->setAutocommit(false);
}

void OdbcConnection::commit()
{
    checkOdbc(SQLEndTran(SQL_HANDLE_DBC, session_->dbc(), SQL_COMMIT), SQL_HANDLE_DBC,
              session_->dbc(), "Cannot commit", session_->nativeCodes());
    session_->setAutocommit(true);
}

void OdbcConnection::rollback()
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, session_->dbc(), SQL_ROLLBACK);
    if (SQL_SUCCEEDED(rc)) {
        session_->setAutocommit(true);
        return;
    }
    const EDatabaseError failure =
        odbcError(rc, SQL_HANDLE_DBC, session_->dbc(), "Cannot roll back", session_->nativeCodes());
    // Back to autocommit even when the rollback failed: the driver has ended or
    // lost the transaction either way.
    session_->setAutocommit(true);
    throw failure;
}

std::vector<std::string> OdbcConnection::primaryKey(const std::string& table)
{
    OdbcHandle stmt(SQL_HANDLE_STMT, session_->dbc());
    const std::string context = "Cannot read the primary key of table " + table;
    auto check = [&](SQLRETURN rc) {
        checkOdbc(rc, SQL_HANDLE_STMT, stmt.get(), context, session_->nativeCodes());
    };
    check(SQLPrimaryKeys(stmt.get(), nullptr, 0, nullptr, 0,
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), SQL_NTS));
    std::vector<std::pair<SQLSMALLINT, std::string>> columns;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        check(rc);
        char name[512] = {};
        SQLLEN nameLength = 0;
        SQLSMALLINT sequence = 0;
        SQLLEN sequenceLength = 0;
        // COLUMN_NAME and KEY_SEQ of the catalog result.
        check(SQLGetData(stmt.get(), 4, SQL_C_CHAR, name, sizeof name, &nameLength));
        check(SQLGetData(stmt.get(), 5, SQL_C_SSHORT, &sequence, 0, &sequenceLength));
        columns.emplace_back(sequence, name);
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> key;
    for (auto& column : columns)
        key.push_back(std::move(column.second));
    return key;
}

}  // namespace adodb
