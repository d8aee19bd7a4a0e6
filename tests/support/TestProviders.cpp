#include "tests/support/TestProviders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Text.h"

using adodb::ConnectionString;
using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::TADODataSet;

namespace zeltrin::test {

namespace {

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw Exception("Cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A statement counts when something is left after its comment lines and blanks.
bool holdsStatement(const std::string& piece)
{
    std::istringstream lines(piece);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view text = trimmed(line);
        if (!text.empty() && !text.starts_with("--"))
            return true;
    }
    return false;
}

std::string newSqliteFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zeltrin-test-XXXXXX.db";
    const int fd = mkstemps(path.data(), 3);
    if (fd < 0)
        throw Exception("Cannot make a temporary SQLite file in " + path);
    close(fd);
    return path;
}

}  // namespace

std::vector<TestProvider> testProviders()
{
    std::vector<TestProvider> providers;
    const Quirks postgresql{.failedStatementAbortsTransaction = true,
                            .foldsUnquotedNamesToLowerCase = true,
                            .enforcesDeclaredTextLength = true,
                            .isolationQuery = "SHOW transaction_isolation"};
    providers.push_back({"SQLite", "sqlite", "Provider=SQLite", {}});
    if (auto text = environment("ZELTRIN_TEST_POSTGRESQL")) {
        // Pipelining is on by default; the suites run with it and without it.
        Quirks pipelined = postgresql;
        pipelined.queuesRepeatedExecutions = true;
        providers.push_back({"PostgreSQL", "postgresql", *text, pipelined});
        ConnectionString perRow = ConnectionString::parse(*text);
        perRow.set("Pipelining", "No");
        providers.push_back(
            {"PostgreSQL_NoPipelining", "postgresql", perRow.toString(), postgresql});
    }
    if (auto text = environment("ZELTRIN_TEST_ODBC_SQLITE"))
        providers.push_back({"ODBC_SQLite",
                             "sqlite",
                             *text,
                             {.matchesRealsAndBlobsInexactly = true,
                              .countsMarkersInComments = true,
                              .splitsConnectionValuesAtSemicolons = true}});
    // psqlODBC's default rollback level wraps each statement of a transaction in
    // a savepoint, so a failed statement is undone alone and the transaction
    // goes on, as on SQLite.
    Quirks psqlodbc = postgresql;
    psqlodbc.failedStatementAbortsTransaction = false;
    psqlodbc.runsStatementBatches = true;
    psqlodbc.reportsLostConnectionAsGeneralError = true;
    psqlodbc.savepointPerStatement = true;
    if (auto text = environment("ZELTRIN_TEST_ODBC_POSTGRESQL"))
        providers.push_back({"ODBC_PostgreSQL", "postgresql", *text, psqlodbc});
    // MariaDB in its default strict mode refuses a text longer than its
    // column; a failed statement is undone alone and the transaction goes on.
    const Quirks mariadb{.enforcesDeclaredTextLength = true,
                         .isolationQuery = "SELECT @@tx_isolation",
                         .syntaxErrorWording = "error in your SQL syntax",
                         .duplicateKeyWording = "Duplicate entry",
                         .unboundedTextType = "LONGTEXT"};
    if (auto text = environment("ZELTRIN_TEST_MARIADB")) {
        // Bulk execution and pipelining are on by default; the suites run with
        // them and with every execution answered at once.
        Quirks bulk = mariadb;
        bulk.queuesRepeatedExecutions = true;
        providers.push_back({"MariaDB", "mariadb", *text, bulk});
        ConnectionString perRow = ConnectionString::parse(*text);
        perRow.set("BulkExecution", "No");
        perRow.set("Pipelining", "No");
        providers.push_back({"MariaDB_NoBulkExecution", "mariadb", perRow.toString(), mariadb});
    }
    if (auto text = environment("ZELTRIN_TEST_ODBC_MARIADB"))
        providers.push_back({"ODBC_MariaDB", "mariadb", *text, mariadb});
    return providers;
}

void PrintTo(const TestProvider& provider, std::ostream* out)
{
    *out << provider.name;
}

std::string providerName(const testing::TestParamInfo<TestProvider>& info)
{
    return info.param.name;
}

std::string sqlDirectory()
{
    return ZELTRIN_SOURCE_DIR "/sql";
}

void runScript(TADOConnection& connection, const std::string& script)
{
    TADOCommand command;
    command.SetConnection(&connection);
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find(';', start);
        if (end == std::string::npos)
            end = script.size();
        const std::string piece = script.substr(start, end - start);
        if (holdsStatement(piece)) {
            command.SetCommandText(piece);
            command.Execute();
        }
        start = end + 1;
    }
}

std::string queryScalar(TADOConnection& connection, const std::string& sql)
{
    TADODataSet dataSet;
    dataSet.SetConnection(&connection);
    dataSet.SetCommandText(sql);
    dataSet.Open();
    return dataSet.Fields(0).AsString();
}

long long recordsAffected(TADOCommand& command)
{
    long long rows = 0;
    command.Execute(rows);
    return rows;
}

std::vector<std::string> queryRows(TADOConnection& connection, const std::string& sql)
{
    TADODataSet dataSet;
    dataSet.SetConnection(&connection);
    dataSet.SetCommandText(sql);
    dataSet.Open();
    std::vector<std::string> result;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        std::string row;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            if (i > 0)
                row += '|';
            row += dataSet.Fields(i).IsNull() ? "<null>" : dataSet.Fields(i).AsString();
        }
        result.push_back(row);
    }
    return result;
}

std::string openError(const std::string& connectionString)
{
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    connection.SetLoginPrompt(false);
    try {
        connection.Open();
    } catch (const Exception& e) {
        EXPECT_FALSE(connection.Connected());
        return e.Message();
    }
    ADD_FAILURE() << "the connection opened";
    return {};
}

EDatabaseError errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no EDatabaseError";
    return EDatabaseError(DatabaseErrorKind::Other, "none");
}

TestDataSource::TestDataSource(const TestProvider& provider)
{
    if (provider.connectionString == "Provider=SQLite") {
        file_ = newSqliteFile();
        connectionString_ = provider.connectionString + ";Data Source=" + file_;
    } else {
        connectionString_ = provider.connectionString;
    }
    try {
        TADOConnection connection;
        connection.SetConnectionString(connectionString_);
        connection.SetLoginPrompt(false);
        connection.Open();
        if (file_.empty())
            runScript(connection, "DROP TABLE IF EXISTS history; DROP TABLE IF EXISTS accounts;"
                                  "DROP TABLE IF EXISTS tellers; DROP TABLE IF EXISTS branches");
        runScript(connection, readFile(sqlDirectory() + "/" + provider.dialect + "/schema.sql"));
    } catch (...) {
        removeFile();  // no destructor runs for a half-made object
        throw;
    }
}

TestDataSource::~TestDataSource()
{
    removeFile();
}

void TestDataSource::removeFile()
{
    if (file_.empty())
        return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::remove((file_ + suffix).c_str());
}

void ProviderTest::SetUp()
{
    source_.emplace(GetParam());
    connection.SetConnectionString(source_->connectionString());
    connection.SetLoginPrompt(false);
    connection.Open();
}

long long ProviderTest::execute(const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(sql);
    return recordsAffected(command);
}

}  // namespace zeltrin::test
