#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/sysutils/DatabaseError.h"

// The providers every data-source suite runs on. SQLite always; a server
// provider when its connection string is in the environment:
//   ZELTRIN_TEST_POSTGRESQL        PostgreSQL through libpq
//   ZELTRIN_TEST_ODBC_SQLITE       the SQLite ODBC driver
//   ZELTRIN_TEST_ODBC_POSTGRESQL   the PostgreSQL ODBC driver
//   ZELTRIN_TEST_MARIADB           MariaDB through Connector/C
//   ZELTRIN_TEST_ODBC_MARIADB      the MariaDB ODBC driver
// A provider named there that cannot be reached fails its tests.
namespace zeltrin::test {

// How providers differ where a suite has to know it.
struct Quirks {
    // PostgreSQL refuses every statement after a failed one until the
    // transaction is rolled back; SQLite goes on.
    bool failedStatementAbortsTransaction = false;
    // PostgreSQL folds unquoted names to lower case, so a result column selected
    // as Tid is named "tid"; SQLite keeps the spelling of the statement.
    bool foldsUnquotedNamesToLowerCase = false;
    // PostgreSQL refuses a text longer than its column's VARCHAR(n); SQLite
    // stores any length.
    bool enforcesDeclaredTextLength = false;
    // The SQLite ODBC driver passes reals and blobs through its own text (15
    // digits, hex), so a data set cannot match such a value again: its Post
    // is refused as a conflict, and nothing is written.
    bool matchesRealsAndBlobsInexactly = false;
    // The SQLite ODBC driver counts a "?" inside a comment as a parameter
    // marker and refuses the statement as missing a value.
    bool countsMarkersInComments = false;
    // The SQLite ODBC driver ends a connection-string value at every ";" and
    // reads no braces, so the ODBC provider refuses a value holding ";".
    bool splitsConnectionValuesAtSemicolons = false;
    // psqlODBC runs several ";"-separated statements in one execution.
    bool runsStatementBatches = false;
    // psqlODBC, by default, wraps every statement in a savepoint, which the
    // load's summary says in a line of its own.
    bool savepointPerStatement = false;
    // psqlODBC reports a connection the server ended as a general error
    // (SQLSTATE HY000) whose text holds the server's message.
    bool reportsLostConnectionAsGeneralError = false;
    // The PostgreSQL provider with pipelining queues the executions of a
    // prepared statement inside a transaction after its first: their count is
    // not known yet (-1), and a failure among them is raised by a later call.
    bool queuesRepeatedExecutions = false;
    // The statement that reads the session's isolation level; none where
    // every transaction is serializable whatever was asked for (SQLite).
    const char* isolationQuery = nullptr;
    // MariaDB words a syntax error "You have an error in your SQL syntax".
    const char* syntaxErrorWording = "syntax error";
    // MariaDB names the key of a duplicate row, not its table: "Duplicate entry
    // '1' for key 'PRIMARY'".
    const char* duplicateKeyWording = "branches";
    // MariaDB's TEXT holds at most 65535 bytes; LONGTEXT is its type without a
    // practical bound, as TEXT is on SQLite and PostgreSQL.
    const char* unboundedTextType = "TEXT";
};

struct TestProvider {
    std::string name;              // part of the test names: letters, digits and "_"
    std::string dialect;           // the folder under sql/ with its schema
    std::string connectionString;  // for SQLite without Data Source: each fixture adds a new file
    Quirks quirks;
};

std::vector<TestProvider> testProviders();

// Test output names the provider only: its connection string may hold a password.
void PrintTo(const TestProvider& provider, std::ostream* out);

// For INSTANTIATE_TEST_SUITE_P: names each instance after its provider.
std::string providerName(const testing::TestParamInfo<TestProvider>& info);

// The sql/ folder of the source tree.
std::string sqlDirectory();

// A data source holding the four test tables, empty. For SQLite a new file,
// removed again at the end; for a server the tables are dropped and created
// again from sql/<dialect>/schema.sql through the layer itself.
class TestDataSource {
public:
    explicit TestDataSource(const TestProvider& provider);
    ~TestDataSource();
    TestDataSource(const TestDataSource&) = delete;
    TestDataSource& operator=(const TestDataSource&) = delete;

    const std::string& connectionString() const { return connectionString_; }

private:
    void removeFile();

    std::string connectionString_;
    std::string file_;  // the SQLite file this object made; empty otherwise
};

// Runs each ";"-separated statement of a script on an open connection.
void runScript(adodb::TADOConnection& connection, const std::string& script);

// Every row of a statement, fields as text joined by "|", null as "<null>".
std::vector<std::string> queryRows(adodb::TADOConnection& connection, const std::string& sql);

// The first field of a statement's first row, as text.
std::string queryScalar(adodb::TADOConnection& connection, const std::string& sql);
// Runs command once and answers the rows it changed.
long long recordsAffected(adodb::TADOCommand& command);

// The message of the exception that opening a connection with the text raises;
// a connection that opens fails the test (its text is not shown: it may hold a password).
std::string openError(const std::string& connectionString);

// The data-source failure that action raises; a test failure when it raises none.
EDatabaseError errorOf(const std::function<void()>& action);

// The fixture of a suite written once for every provider:
//   class MySuite : public zeltrin::test::ProviderTest {};
//   TEST_P(MySuite, Case) { ... connection ... }
//   INSTANTIATE_TEST_SUITE_P(Providers, MySuite,
//                            testing::ValuesIn(zeltrin::test::testProviders()),
//                            zeltrin::test::providerName);
// Each test gets a fresh data source and an open connection to it.
class ProviderTest : public testing::TestWithParam<TestProvider> {
protected:
    void SetUp() override;

    const TestProvider& provider() const { return GetParam(); }
    const std::string& connectionString() const { return source_->connectionString(); }
    // Runs one statement through a TADOCommand; returns the rows it changed.
    long long execute(const std::string& sql);

    std::optional<TestDataSource> source_;
    adodb::TADOConnection connection;
};

}  // namespace zeltrin::test
