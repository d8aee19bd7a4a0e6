#include "ado/ADOTestTables.h"

#include <cctype>
#include <sstream>

#include "ado/ADOCommunicator.h"
#include "ado/TestTablesSql.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/DatabaseError.h"

using adodb::TADOCommand;
using adodb::TADOConnection;

namespace {

struct TableStatement {
    std::string table;
    std::string sql;
};

// The CREATE TABLE statements of a schema file: its "--" lines dropped, the
// rest cut at each ";", the table's name the third word.
std::vector<TableStatement> tableStatements(const std::string& schema)
{
    std::istringstream lines(schema);
    std::string text, line;
    while (std::getline(lines, line))
        if (line.rfind("--", 0) != 0)
            text += line + '\n';
    std::vector<TableStatement> statements;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1) {
        std::istringstream words(text.substr(start, end - start));
        std::string create, table, name;
        words >> create >> table >> name;
        if (!name.empty())
            statements.push_back({name, text.substr(start, end - start)});
    }
    return statements;
}

std::string scalar(TADOConnection& connection, const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(sql);
    return command.ExecuteScalar().value_or("");
}

// The providers say their engine by their name; behind ODBC PostgreSQL and
// MariaDB answer version(), which SQLite lacks.
TTestTablesDialect dialectOf(TADOConnection& connection, const std::string& connectionString)
{
    const std::string provider =
        adodb::ConnectionString::parse(connectionString).get("Provider").value_or("");
    if (provider == "SQLite")
        return TTestTablesDialect::Sqlite;
    if (provider == "PostgreSQL")
        return TTestTablesDialect::Postgresql;
    if (provider == "MariaDB")
        return TTestTablesDialect::Mariadb;
    try {
        return scalar(connection, "SELECT version()").find("PostgreSQL") != std::string::npos
                   ? TTestTablesDialect::Postgresql
                   : TTestTablesDialect::Mariadb;
    } catch (const EDatabaseError& e) {
        if (e.kind() == DatabaseErrorKind::Connection)
            throw;
        return TTestTablesDialect::Sqlite;
    }
}

bool exists(TADOConnection& connection, const std::string& table)
{
    try {
        TADOCommand count;
        count.SetConnection(&connection);
        count.SetCommandText("SELECT COUNT(*) FROM " + table);
        count.Execute();
        return true;
    } catch (const EDatabaseError& e) {
        if (!isMissingTable(e))
            throw;
        return false;
    }
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

TTestTablesReport prepareTestTables(const std::string& connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    connection.Open();
    TTestTablesReport report;
    for (const TableStatement& statement :
         tableStatements(testTablesSql(dialectOf(connection, connectionString)))) {
        if (exists(connection, statement.table)) {
            report.existing.push_back(statement.table);
            continue;
        }
        TADOCommand create;
        create.SetConnection(&connection);
        create.SetCommandText(statement.sql);
        create.Execute();
        report.created.push_back(statement.table);
    }
    return report;
}

std::vector<std::string> testTablesText(const TTestTablesReport& report)
{
    std::vector<std::string> lines;
    if (!report.created.empty())
        lines.push_back("Vytvořené tabulky: " + joined(report.created) + ".");
    if (!report.existing.empty())
        lines.push_back(
            "Tabulky, které už existovaly a zůstaly beze změny: " + joined(report.existing) + ".");
    return lines;
}
