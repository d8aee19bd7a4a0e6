#include "results/EngineProbe.h"

#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/Exception.h"

namespace {

std::string firstValue(adodb::TADOConnection& connection, const std::string& query)
{
    adodb::TADODataSet dataSet;
    dataSet.SetConnection(&connection);
    dataSet.SetCommandText(query);
    dataSet.Open();
    return dataSet.Eof() ? std::string() : dataSet.Fields(0).AsString();
}

// "PostgreSQL 15.5 (Debian ...) on x86_64..." or "10.11.6-MariaDB-0+deb12u1".
void readServerVersion(const std::string& text, TRunOrigin& origin)
{
    const std::string postgresql = "PostgreSQL ";
    if (text.rfind(postgresql, 0) == 0) {
        origin.engine = "PostgreSQL";
        const std::string rest = text.substr(postgresql.size());
        origin.engineVersion = rest.substr(0, rest.find(' '));
        return;
    }
    const std::size_t mariadb = text.find("-MariaDB");
    origin.engine = mariadb != std::string::npos ? "MariaDB" : "MySQL";
    origin.engineVersion = text.substr(0, mariadb);
}

}  // namespace

void probeEngine(const std::string& connectionString, TRunOrigin& origin)
{
    adodb::TADOConnection connection;
    connection.SetLoginPrompt(false);
    connection.SetConnectionString(connectionString);
    connection.Open();
    origin.driverVersion = connection.driverConnection().driverVersion();
    // SQLite knows no version(); the servers know no sqlite_version().
    try {
        readServerVersion(firstValue(connection, "SELECT version()"), origin);
    } catch (const Exception& serverQuery) {
        try {
            origin.engineVersion = firstValue(connection, "SELECT sqlite_version()");
            origin.engine = "SQLite";
        } catch (const Exception&) {
            throw serverQuery;
        }
    }
}
