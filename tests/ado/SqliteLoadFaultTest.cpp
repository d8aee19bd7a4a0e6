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
        const std::string connectionString = source.connectionString() + ";Journal Mode=" + journal;
        {
            TStringLines log;
            TADOCommunicator communicator(&log, connectionString);
            ASSERT_TRUE(communicator.connect());
            ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
            communicator.disconnect();
        }

        // The child tells how many of its transactions have committed, again and again.
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reports[0]);
            TLoadSettings settings;
            settings.clients = 4;
            settings.duration = std::chrono::seconds(60);
            TADOLoadLayer layer({connectionString + ";Busy Timeout=5000"});
            TLoadRunner runner(layer, settings);
            runner.start();
            while (!runner.waitUntil(Clock::now() + std::chrono::milliseconds(5))) {
                const unsigned long long completed = runner.sample().completed;
                if (write(reports[1], &completed, sizeof completed) != sizeof completed)
                    break;
            }
            _exit(1);  // the kill should have come long before
        }
        close(reports[1]);
        unsigned long long committed = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (committed < 50 && Clock::now() < deadline &&
               read(reports[0], &committed, sizeof committed) == sizeof committed) {
        }
        kill(child, SIGKILL);
        // The last word before the kill: at least that many committed.
        unsigned long long report = 0;
        while (read(reports[0], &report, sizeof report) == sizeof report)
            committed = report;
        close(reports[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the load ended before the kill";

        // Opening the file again rolls back what the killed process left half done.
        TADOConnection after;
        after.SetConnectionString(connectionString);
        after.SetLoginPrompt(false);
        after.Open();
        EXPECT_EQ(queryScalar(after, "PRAGMA integrity_check"), "ok");
        ASSERT_GE(committed, 50u);
        EXPECT_GE(std::stoull(queryScalar(after, "SELECT COUNT(*) FROM history")), committed);
        EXPECT_EQ(queryScalar(after, "SELECT ((SELECT SUM(abalance) FROM accounts) - d) || '|' ||"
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
