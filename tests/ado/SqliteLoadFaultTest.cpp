#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "framework/LineSink.h"
#include "load/LoadRunner.h"
#include "platform/adodb/ADOConnection.h"
#include "tests/support/TestProviders.h"

using adodb::TADOConnection;
using zeltrin::test::queryScalar;

namespace {

using Clock = std::chrono::steady_clock;

// The process running the load is killed in the middle, with the rollback
// journal and with WAL: the file is whole, and the transactions that
// committed before the kill, and only they, are in its sums.
TEST(SqliteLoadFault, TheLoadsProcessKilledLeavesAWholeFileAndTheCommittedSums)
{
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        const zeltrin::test::TestDataSource source({"SQLite", "sqlite", "Provider=SQLite", {}});
        const std::string connectionString =
            source.connectionString() + ";Journal Mode=" + journal;
        {
            TStringLines log;
            TADOCommunicator communicator(&log, connectionString);
            ASSERT_TRUE(communicator.connect());
            ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
            communicator.disconnect();
        }

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TLoadSettings settings;
            settings.clients = 4;
            settings.duration = std::chrono::seconds(60);
            TADOLoadLayer layer({connectionString + ";Busy Timeout=5000"});
            TLoadRunner runner(layer, settings);
            runner.start();
            runner.wait();
            _exit(1);  // the kill should have come long before
        }

        TADOConnection watcher;
        watcher.SetConnectionString(connectionString + ";Busy Timeout=5000");
        watcher.SetLoginPrompt(false);
        watcher.Open();
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (std::stoll(queryScalar(watcher, "SELECT COUNT(*) FROM history")) < 50 &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        watcher.Close();
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the load ended before the kill";

        // Opening the file again rolls back what the killed process left half done.
        TADOConnection after;
        after.SetConnectionString(connectionString);
        after.SetLoginPrompt(false);
        after.Open();
        EXPECT_EQ(queryScalar(after, "PRAGMA integrity_check"), "ok");
        EXPECT_GE(std::stoll(queryScalar(after, "SELECT COUNT(*) FROM history")), 50);
        EXPECT_EQ(queryScalar(after,
                              "SELECT ((SELECT SUM(abalance) FROM accounts) - d) || '|' ||"
                              " ((SELECT SUM(tbalance) FROM tellers) - d) || '|' ||"
                              " ((SELECT SUM(bbalance) FROM branches) - d)"
                              " FROM (SELECT SUM(delta) AS d FROM history)"),
                  "0|0|0");
        EXPECT_EQ(queryScalar(after, "SELECT COUNT(*) FROM history WHERE remark NOT LIKE '%-%-%'"),
                  "0");
        after.Close();
    }
}

}  // namespace
