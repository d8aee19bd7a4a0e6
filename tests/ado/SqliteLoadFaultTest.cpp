#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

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

// A load whose client threads cannot all be made: the process may run only so
// many tasks (RLIMIT_NPROC, in a child that becomes a user of its own, whose
// tasks are its own alone). The run ends with the reason, the clients begun
// are stopped and joined, and nothing aborts.
TEST(SqliteLoadFault, ClientThreadsThatCannotBeMadeEndTheRunWithItsReason)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run the child as a user of its own";
    // A folder of its own, which the child's user is given.
    std::string folder = (std::filesystem::temp_directory_path() / "zeltrin-tasks-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string file = folder + "/load.db";
    const std::string connectionString = "Provider=SQLite;Data Source=" + file;
    {
        TADOConnection db;
        db.SetConnectionString(connectionString);
        db.Open();
        zeltrin::test::runScript(db,
                                 readText(zeltrin::test::sqlDirectory() + "/sqlite/schema.sql"));
        db.Close();
        TStringLines log;
        TADOCommunicator communicator(&log, connectionString);
        ASSERT_TRUE(communicator.connect());
        ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
        communicator.disconnect();
    }
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answer[0]);
        // The child itself, the coordinator and two clients.
        const rlimit tasks{4, 4};
        const uid_t user = 200000 + static_cast<uid_t>(getpid() % 100000);
        if (chown(folder.c_str(), user, user) != 0 || chown(file.c_str(), user, user) != 0 ||
            setgid(user) != 0 || setuid(user) != 0 || setrlimit(RLIMIT_NPROC, &tasks) != 0)
            _exit(2);
        TLoadSettings settings;
        settings.clients = 8;
        settings.transactionsPerClient = 20;
        TADOLoadLayer layer({connectionString + ";Busy Timeout=5000"});
        TLoadRunner runner(layer, settings);
        runner.start();
        const TLoadResult result = runner.wait();
        const std::string report = result.error + "|" + std::to_string(result.completed) + "|" +
                                   std::to_string(result.failed);
        _exit(write(answer[1], report.data(), report.size()) == static_cast<ssize_t>(report.size())
                  ? 0
                  : 4);
    }
    close(answer[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report.rfind("Klienta 3 nelze spustit: Resource temporarily unavailable|", 0), 0u)
        << report;
    // Stopped at once: the two begun ran no transaction.
    EXPECT_TRUE(report.ends_with("|0|0")) << report;
    std::filesystem::remove_all(folder);
}

}  // namespace
