#include "ado/ADOTestTables.h"

#include <cctype>
#include <sstream>

#include "ado/ADOCommunicator.h"
#include "ado/TestTablesSql.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/UsageError.h"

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

// The test tables in the dialect of the engine behind the connection,
// whichever provider or driver is in between.
std::string schemaOf(TADOConnection& connection)
{
    const std::string folder = connection.driverConnection().schemaFolder();
    const char* schema = testTablesSql(folder);
    if (!schema)
        throw EUsageError("Pro databázi " + connection.driverConnection().engine().name +
                          " nejsou testovací tabulky.");
    return schema;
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
    for (const TableStatement& statement : tableStatements(schemaOf(connection))) {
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
