#include "ado/ADOIsolationLayer.h"

#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/TransactionGuard.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/UsageError.h"

using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::TransactionGuard;

namespace {

// Well above the runner's bound for a blocked step, so a wait it reports as
// blocked ends by the other transaction, and still ends should the script
// leave two transactions waiting for each other.
constexpr std::chrono::milliseconds lockWait{5000};
// Well above the lock wait, so a step the engine holds waiting still gets its
// answer; a silence longer than this is a stalled server, and the step's cell
// is left undecided.
constexpr unsigned replyTimeoutSeconds = 3 * 5;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TADOIsolationLayer::TADOIsolationLayer(std::vector<std::string> connectionStrings)
    : connectionStrings_(std::move(connectionStrings))
{
    if (connectionStrings_.empty())
        throw EUsageError("The isolation test needs a connection string.");
}

TADOIsolationLayer::~TADOIsolationLayer() = default;

TADOConnection& TADOIsolationLayer::admin()
{
    if (!admin_.Connected()) {
        admin_.SetConnectionString(connectionStrings_.front());
        admin_.SetLoginPrompt(false);
        admin_.SetDefaultReplyTimeout(replyTimeoutSeconds);
        admin_.Open();
    }
    return admin_;
}

void TADOIsolationLayer::run(const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&admin());
    command.SetCommandText(sql);
    command.Execute();
}

std::string TADOIsolationLayer::scalar(const std::string& sql)
{
    TADOCommand command;
    command.SetConnection(&admin());
    command.SetCommandText(sql);
    return command.ExecuteScalar().value_or("");
}

// The connection names its engine, whichever provider or driver is in between.
std::string TADOIsolationLayer::engine()
{
    const std::string name = admin().driverConnection().engine().name;
    std::string version;
    if (name == "SQLite")
        engine_ = Engine::Sqlite;
    else if (name == "PostgreSQL")
        engine_ = Engine::Postgresql;
    else
        engine_ = Engine::Mariadb;
    switch (engine_) {
    case Engine::Sqlite:
        engineText_ = "SQLite " + scalar("SELECT sqlite_version()");
        break;
    case Engine::Postgresql:
        engineText_ = "PostgreSQL " + scalar("SHOW server_version");
        break;
    case Engine::Mariadb:
        engineText_ =
            (contains(version = scalar("SELECT version()"), "MariaDB") ? "MariaDB " : "MySQL ") +
            version;
        if (connectionStrings_.size() > 1)
            engineText_ += ", T1 na uzlu 1, T2 na uzlu 2";
        break;
    }
    return engineText_;
}

std::vector<TIsolationMode> TADOIsolationLayer::modes()
{
    if (engine_ == Engine::Sqlite)
        return {{"rollback-deferred", ""},
                {"rollback-immediate", ""},
                {"wal-deferred", ""},
                {"wal-immediate", ""}};
    std::vector<TIsolationMode> modes = {{"read-uncommitted", ""},
                                         {"read-committed", ""},
                                         {"repeatable-read", ""},
                                         {"serializable", ""}};
    if (engine_ == Engine::Postgresql)
        modes[0].note = "PostgreSQL ji provádí jako read-committed";
    return modes;
}

void TADOIsolationLayer::createTable(const std::string& table)
{
    if (admin().IsReadOnly())
        throw Exception("Test izolace potřebuje pomocnou tabulku a datový zdroj je jen pro "
                        "čtení.");
    run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, value INTEGER)");
}

// One transaction: one sync of the file instead of two.
void TADOIsolationLayer::resetTable(const std::string& table)
{
    TransactionGuard transaction(admin());
    run("DELETE FROM " + table);
    run("INSERT INTO " + table + " (id, value) VALUES (1, 10), (2, 20)");
    transaction.commit();
}

// The journal mode belongs to the file: every connection to it uses the one
// set last.
void TADOIsolationLayer::enterMode(const std::string& mode)
{
    if (engine_ != Engine::Sqlite)
        return;
    if (!journalMode_)
        journalMode_ = scalar("PRAGMA journal_mode");
    const std::string wanted = mode.rfind("wal-", 0) == 0 ? "wal" : "delete";
    const std::string now = scalar("PRAGMA journal_mode = " + wanted);
    if (now != wanted)
        throw Exception("SQLite kept the journal mode " + now + " instead of " + wanted + ".");
}

void TADOIsolationLayer::cleanUp(const std::string& table)
{
    run("DROP TABLE " + table);
    if (journalMode_) {
        const std::string now = scalar("PRAGMA journal_mode = " + *journalMode_);
        if (now != *journalMode_)
            throw Exception("SQLite kept the journal mode " + now + " instead of " + *journalMode_ +
                            ".");
        journalMode_.reset();
    }
    admin_.Close();
}

TADOIsolationSetup TADOIsolationLayer::setupOf(const std::string& mode) const
{
    TADOIsolationSetup setup;
    setup.lockWait = lockWait;
    setup.replyTimeoutSeconds = replyTimeoutSeconds;
    if (engine_ == Engine::Sqlite)
        setup.deferred = contains(mode, "deferred");
    else if (const auto level = adodb::parseIsolationLevel(mode))
        setup.level = *level;
    return setup;
}

std::unique_ptr<TIsolationSession> TADOIsolationLayer::openSession(const std::string& mode,
                                                                   unsigned index)
{
    return std::make_unique<TADOIsolationSession>(
        connectionStrings_[index % connectionStrings_.size()], setupOf(mode));
}
