#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "ado/ADOCommunicator.h"
#include "framework/Dbconst.h"
#include "framework/LineSink.h"
#include "platform/sysutils/Exception.h"
#include "tests/ado/PrivateCluster.h"

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection connect(const PrivateCluster& cluster)
{
    Connection connection(PQconnectdb(cluster.conninfo().c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw Exception(std::string("Cannot reach the test cluster: ") +
                        PQerrorMessage(connection.get()));
    return connection;
}

std::string scalar(PGconn* connection, const char* sql)
{
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK &&
        PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw Exception(std::string(sql) + ": " + PQresultErrorMessage(result.get()));
    return PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
}

// Stops the server once a session waits for a lock: the generator has then
// sent part of the accounts and waits for the blocker's row.
void stopWhenBlocked(PrivateCluster& cluster)
{
    const Connection watcher = connect(cluster);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (scalar(watcher.get(), "SELECT count(*) FROM pg_locks WHERE NOT granted") == "0") {
        if (std::chrono::steady_clock::now() > deadline)
            throw Exception("The generator never reached the blocked row.");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cluster.stop();
}

TEST(PostgresqlFault, ServerStoppedDuringGenerationLeavesNoHalfTableAndComesBack)
{
    PrivateCluster cluster;
    TStringLines log;
    auto communicator = std::make_unique<TADOCommunicator>(nullptr, &log, cluster.connectionString());
    ASSERT_TRUE(communicator->connect());

    // An uncommitted account in the middle of the range holds the generator there.
    const Connection blocker = connect(cluster);
    scalar(blocker.get(), "BEGIN");
    scalar(blocker.get(), "INSERT INTO accounts VALUES (5000, 0, 0, 'blocker')");

    auto stopper = std::async(std::launch::async, stopWhenBlocked, std::ref(cluster));
    log.Clear();
    bool generated = true;
    std::string error;
    try {
        generated = communicator->generateData();
    } catch (const Exception& e) {
        error = e.Message();
    }
    stopper.get();
    EXPECT_TRUE(!generated || !error.empty());
    if (!error.empty()) {
        EXPECT_NE(error.find("terminat"), std::string::npos) << error;
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind(texts::OpGenerateData, 0), 0u) << log.lines[0];

    cluster.start();
    TStringLines secondLog;
    TADOCommunicator second(nullptr, &secondLog, cluster.connectionString());
    ASSERT_TRUE(second.connect());
    const Connection check = connect(cluster);
    EXPECT_EQ(scalar(check.get(), "SELECT count(*) FROM accounts"), "0");
    EXPECT_EQ(scalar(check.get(), "SELECT count(*) FROM branches"), "1");
    EXPECT_EQ(scalar(check.get(), "SELECT count(*) FROM tellers"), "10");

    ASSERT_TRUE(second.clearData());
    ASSERT_TRUE(second.generateData());
    EXPECT_EQ(scalar(check.get(), "SELECT count(*) FROM accounts"), "100000");
    EXPECT_EQ(scalar(check.get(), "SELECT max(aid) FROM accounts"), "99999");
    second.disconnect();
}

}  // namespace
