// What a full disk and another process's locks leave behind on SQLite.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ado/ADOCommunicator.h"
#include "framework/LineSink.h"
#include "platform/adodb/ADOCommand.h"
#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ADODataSet.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Exception.h"
#include "tests/support/TestProviders.h"

using adodb::TADOCommand;
using adodb::TADOConnection;
using adodb::TADODataSet;

namespace fs = std::filesystem;

namespace {

// Goes into the connection string and also into the upper bound on how long a blocked operation
// may take.
constexpr int busyTimeoutMs = 300;

// The error of f, or "" when it raised none.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// The error of f, which must be the data source's report of a lock it met.
std::string busyErrorOf(const std::function<void()>& f)
{
    // Handlers are tried in order, so the one for EDatabaseError has to come before the general
    // one. The checks do not stop the test; the message is still returned for the caller to
    // compare.
    try {
        f();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseErrorKind::Busy) << e.Message();
        return e.Message();
    } catch (const Exception& e) {
        ADD_FAILURE() << "not a data source's error: " << e.Message();
        return e.Message();
    }
    return "";
}

class SqliteFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in the string itself, so the folder's name is taken from
        // pattern after the call.
        std::string pattern = (fs::temp_directory_path() / "zeltrin-sqlite-fault-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        database = (folder / "bank.db").string();
        // Local to SetUp, so this connection is gone before a test body starts and does not count
        // among the open descriptors.
        TADOConnection connection;
        connection.SetConnectionString(connectionString());
        connection.Open();
        std::ifstream schema(zeltrin::test::sqlDirectory() + "/sqlite/schema.sql");
        zeltrin::test::runScript(connection,
                                 std::string(std::istreambuf_iterator<char>(schema), {}));
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string connectionString() const
    {
        return "Provider=SQLite;Data Source=" + database +
               ";Busy Timeout=" + std::to_string(busyTimeoutMs);
    }

    // Read beside the layer, with sqlite3 itself.
    std::string scalar(const std::string& sql) const
    {
        // Returns "<error>" when the file cannot be opened, the statement does not compile or no
        // row comes, so a failed read cannot pass for an expected value. The handle is wrapped
        // whatever open returned, because sqlite3 can hand one out even on failure. The text
        // belongs to the statement and is copied before sqlite3_finalize frees it; the handle
        // closes last.
        sqlite3* raw = nullptr;
        sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
        sqlite3_stmt* statement = nullptr;
        std::string value = "<error>";
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }

    // Each table empty or whole, never part of it, and the file sound.
    void expectNoHalfTable(const char* what) const
    {
        EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok") << what;
        // The second value is the row count of a completely generated table. A count in between,
        // such as 4096 accounts, means that part of a table was committed.
        for (const auto& [table, whole] : {std::pair<std::string, std::string>{"branches", "1"},
                                           {"tellers", "10"},
                                           {"accounts", "100000"}}) {
            const std::string rows = scalar("SELECT count(*) FROM " + table);
            EXPECT_TRUE(rows == "0" || rows == whole) << what << ": " << table << " holds " << rows;
        }
    }

    // Descriptors of this process open on the database or its journal.
    int descriptorsOnTheDatabase() const
    {
        // Each entry of /proc/self/fd links to the file it has open. Comparing only the beginning
        // also catches the journal, whose name is the database's with a suffix. A link that cannot
        // be read gives an empty path and is not counted.
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            if (fs::read_symlink(entry.path(), ignored).string().rfind(database, 0) == 0)
                ++count;
        }
        return count;
    }

    fs::path folder;
    std::string database;
};

// The file-size limit of this process (the disk as far as SQLite can tell) while
// it lives: the database may grow by some bytes only. Writing past it fails
// with EFBIG instead of raising SIGXFSZ.
class FullDisk {
public:
    // The limit applies to each file this process writes, the journal included, and not just to
    // the database, so the object should live only around the operation under test.
    FullDisk(const std::string& file, rlim_t room)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process; with the signal ignored, write returns
        // the error to SQLite.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        struct stat st {};
        stat(file.c_str(), &st);
        rlimit limit = old_;
        // The limit is an absolute file size, hence the present size plus the room: a database of
        // 40960 bytes with 65536 of room may grow to 106496. Only the soft limit is lowered, since
        // an unprivileged process could not raise the hard one again in the destructor.
        limit.rlim_cur = static_cast<rlim_t>(st.st_size) + room;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, previous_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit old_{};
    sighandler_t previous_ = SIG_DFL;
};

// Another process holding a lock of the database: it runs sql in a
// connection of its own and keeps the transaction open until release().
class LockHolder {
public:
    LockHolder(const std::string& database, const std::string& sql)
    {
        // The child reports through ready with one byte, 'y' or 'n'. Nothing is ever written to
        // hold: closing its write end is the signal to let go.
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            throw Exception("pipe failed");
        pid_ = fork();
        if (pid_ < 0)
            throw Exception("fork failed");
        if (pid_ == 0) {
            // The child must close its copy of hold's write end, or its own read below would never
            // see the end of the pipe.
            close(ready[0]);
            close(hold[1]);
            sqlite3* db = nullptr;
            char ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                                  SQLITE_OK &&
                              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
                          ? 'y'
                          : 'n';
            if (write(ready[1], &ok, 1) != 1)
                _exit(1);
            char ignored;
            // Blocks with the transaction open until the parent closes its end, which also happens
            // if the parent dies.
            while (read(hold[0], &ignored, 1) > 0) {
            }
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            // _exit skips the exit handlers and the buffered output inherited from the test
            // process, which would otherwise run or be printed twice.
            _exit(ok == 'y' ? 0 : 1);
        }
        // With the parent's copy closed, the read below returns 0 if the child dies without an
        // answer, instead of waiting for good.
        close(ready[1]);
        close(hold[0]);
        release_ = hold[1];
        char ok = 'n';
        const bool told = read(ready[0], &ok, 1) == 1;
        close(ready[0]);
        if (!told || ok != 'y') {
            // No destructor runs for an object whose constructor throws, so the pipe is closed and
            // the child reaped here.
            release();
            throw Exception("The other process could not take its lock: " + sql);
        }
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the other process's transaction and waits for it to end.
    void release()
    {
        if (pid_ <= 0)
            return;
        // The pipe has to be closed before the wait, since the child ends only when it sees that.
        // Resetting pid_ afterwards makes a second call, such as the destructor's, do nothing.
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

TEST_F(SqliteFaultTest, AFullDiskReportsItsErrorAndLeavesNoHalfTable)
{
    struct Case {
        const char* what;
        std::function<std::string()> run;  // the error the layer reported
    };
    TStringLines log;
    TADOCommunicator communicator(&log, connectionString());
    ASSERT_TRUE(communicator.connect());
    TADOConnection connection;
    connection.SetConnectionString(connectionString());
    connection.Open();
    // Declared outside the cases because its edit state is checked after the loop.
    TADODataSet tellers;
    const std::string bigRemark(1 << 20, 'x');
    const std::vector<Case> cases = {
        {"generation",
         [&] {
             // The limit lasts until the lambda returns, so it covers the whole generation and is
             // lifted before the tables are checked.
             const FullDisk full(database, 64 * 1024);
             return communicator.generateData() ? std::string() : communicator.lastError();
         }},
        {"Post",
         [&] {
             tellers.SetConnection(&connection);
             tellers.SetCommandText("SELECT * FROM tellers WHERE Tid = 3");
             tellers.Open();
             tellers.Edit();
             tellers.Fields(3).SetAsString(bigRemark);
             // Set only after the row has been read and edited, so the write in Post is what meets
             // it: a remark of 1 MiB against 16 KiB of room.
             const FullDisk full(database, 16 * 1024);
             return errorOf([&] { tellers.Post(); });
         }},
    };
    for (const Case& c : cases) {
        const std::string error = c.run();
        // SQLite's own text: "disk I/O error" for EFBIG, "database or disk is full" for ENOSPC.
        EXPECT_TRUE(error.find("disk I/O error") != std::string::npos ||
                    error.find("database or disk is full") != std::string::npos)
            << c.what << ": " << error;
        expectNoHalfTable(c.what);
    }
    EXPECT_TRUE(tellers.Editing()) << "a failed Post stays in edit mode";
    EXPECT_EQ(scalar("SELECT Remark FROM tellers WHERE Tid = 3"), "filler");
    // The edit is dropped and the second connection closed before the communicator writes again,
    // so that no read left open there can stand in its way.
    tellers.Cancel();
    tellers.Close();
    connection.Close();
    // The same connection goes on once there is room again.
    ASSERT_TRUE(communicator.clearData()) << communicator.lastError();
    ASSERT_TRUE(communicator.generateData()) << communicator.lastError();
    EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), "100000");
    communicator.disconnect();
    std::cout << "cases run: " << cases.size() << ", faults injected: " << cases.size()
              << ", data lost: none\n";
}

TEST_F(SqliteFaultTest, AnotherProcesssLockFailsWithinTheBusyTimeoutAndLeavesNothingOpen)
{
    {
        // Fills the tables first, in a scope of its own, so that the filler's connection is gone
        // before the cases begin.
        TStringLines log;
        TADOCommunicator filler(&log, connectionString());
        ASSERT_TRUE(filler.connect());
        ASSERT_TRUE(filler.generateData()) << filler.lastError();
        filler.disconnect();
    }
    // The layer's side: the communicator for connect and generate, a
    // connection of its own for Post and commit.
    struct Subject {
        explicit Subject(const std::string& text) : communicator(&log, text)
        {
            connection.SetConnectionString(text);
        }
        // Members are built in the order of declaration, so the log exists before the communicator
        // receives its address, and it is destroyed after it.
        TStringLines log;
        TADOCommunicator communicator;
        TADOConnection connection;
    };
    struct Case {
        const char* what;
        const char* lock;                          // the other process's statements
        std::function<void(Subject&)> prepare;     // before the lock is taken
        std::function<std::string(Subject&)> run;  // the error the layer reported
        const char* unchanged;  // a query whose answer the failure must not change
    };
    const auto openConnection = [](Subject& s) { s.connection.Open(); };
    // Each lock is just strong enough for its case under a rollback journal. EXCLUSIVE shuts out
    // readers too, so even connecting fails; IMMEDIATE admits readers but no second writer, so
    // Post can still load its row; a mere read in a transaction keeps a shared lock, which lets a
    // writer start but not commit.
    const std::vector<Case> cases = {
        {"connect", "BEGIN EXCLUSIVE", [](Subject&) {},
         [](Subject& s) {
             return s.communicator.connect() ? std::string() : s.communicator.lastError();
         },
         "SELECT count(*) FROM accounts"},
        {"Post", "BEGIN IMMEDIATE", openConnection,
         [](Subject& s) {
             // Local to the lambda, so the data set is gone before the probe for leftover locks.
             TADODataSet tellers;
             tellers.SetConnection(&s.connection);
             tellers.SetCommandText("SELECT * FROM tellers WHERE Tid = 3");
             tellers.Open();
             tellers.Edit();
             tellers.Fields(3).SetAsString("changed");
             const std::string error = busyErrorOf([&] { tellers.Post(); });
             EXPECT_TRUE(tellers.Editing()) << "a failed Post stays in edit mode";
             return error;
         },
         "SELECT Remark FROM tellers WHERE Tid = 3"},
        {"generate", "BEGIN IMMEDIATE",
         [](Subject& s) {
             // A failed ASSERT leaves only this lambda, which is why the loop asks HasFatalFailure
             // after prepare.
             ASSERT_TRUE(s.communicator.connect()) << s.communicator.lastError();
             ASSERT_TRUE(s.communicator.clearData()) << s.communicator.lastError();
         },
         [](Subject& s) {
             return s.communicator.generateData() ? std::string() : s.communicator.lastError();
         },
         "SELECT count(*) FROM accounts"},
        {"commit", "BEGIN; SELECT count(*) FROM tellers", openConnection,
         [](Subject& s) {
             s.connection.BeginTrans();
             TADOCommand insert;
             insert.SetConnection(&s.connection);
             insert.SetCommandText("INSERT INTO branches VALUES (7, 0, 'x')");
             insert.Execute();
             const std::string error = busyErrorOf([&] { s.connection.CommitTrans(); });
             // The caller's part after a failed commit.
             if (s.connection.InTransaction())
                 s.connection.RollbackTrans();
             return error;
         },
         "SELECT count(*) FROM branches"},
    };
    int faults = 0;
    for (const Case& c : cases) {
        auto subject = std::make_unique<Subject>(connectionString());
        c.prepare(*subject);
        if (HasFatalFailure())
            return;
        // Read after prepare, which may change the data: for "generate" clearData has run, so the
        // answer to keep is that of the emptied table. It is also read before the lock, since an
        // exclusive one would turn it into "<error>".
        const std::string before = scalar(c.unchanged);
        // The constructor returns only after the child has reported its lock, so the operation
        // below cannot get ahead of it.
        auto holder = std::make_unique<LockHolder>(database, c.lock);
        ++faults;
        const auto start = std::chrono::steady_clock::now();
        const std::string error = c.run(*subject);
        // The bound checked below is 300 ms + 10 s = 10.3 s, wide enough for a slow machine but
        // not for an endless wait.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_NE(error.find("database is locked"), std::string::npos) << c.what << ": " << error;
        // Bounded, not measured: the error comes after the timeout, not never.
        EXPECT_LT(elapsed, std::chrono::milliseconds(busyTimeoutMs) + std::chrono::seconds(10))
            << c.what;
        // Returns only when the child has ended, so a lock found by the probe below belongs to the
        // layer.
        holder->release();
        // Nothing of the failed operation is left open: another process takes
        // the exclusive lock at once, with the layer's connection still open.
        {
            // No busy timeout is set on this handle, so a lock left behind shows at once as an
            // error. The handle closes with the block, before the descriptors are counted.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> probe(raw, &sqlite3_close);
            EXPECT_EQ(
                sqlite3_exec(probe.get(), "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr, nullptr),
                SQLITE_OK)
                << c.what << ": " << sqlite3_errmsg(probe.get());
        }
        // In the "connect" case the communicator never got a connection, and some others use only
        // the plain one.
        if (subject->communicator.connected())
            subject->communicator.disconnect();
        subject->connection.Close();
        // Destroyed before the count, so that a descriptor still open on the database is one the
        // layer failed to close.
        subject.reset();
        EXPECT_EQ(descriptorsOnTheDatabase(), 0) << c.what;
        expectNoHalfTable(c.what);
        EXPECT_EQ(scalar(c.unchanged), before) << c.what;
    }
    std::cout << "cases run: " << cases.size() << ", faults injected: " << faults
              << ", data lost: none\n";
}

}  // namespace
