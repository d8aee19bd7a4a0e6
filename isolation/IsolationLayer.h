#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The rows (id, value) of the scratch table a query returned, in its order.
using TIsolationRows = std::vector<std::pair<long long, long long>>;

// One transaction's own connection, used only by the thread that opened it.
class TIsolationSession {
public:
    virtual ~TIsolationSession() = default;  // rolls back an open transaction; never throws
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual void execute(const std::string& sql) = 0;
    // The two columns of every row a query returns.
    virtual TIsolationRows query(const std::string& sql) = 0;
};

// A level, or a mode of an engine that has one level, its transactions run at.
struct TIsolationMode {
    std::string name;  // as the command line spells it: "read-committed", "wal-deferred"
    std::string note;  // how the engine runs it where it maps it onto another; else empty
};

// What a data-access layer supplies to the isolation test. openSession is
// called from several threads at once; everything else from the runner's.
class TIsolationLayer {
public:
    virtual ~TIsolationLayer() = default;
    // The engine's name and version.
    virtual std::string engine() = 0;
    virtual std::vector<TIsolationMode> modes() = 0;
    // Refuses, with a message saying so, a data source that takes no tables.
    virtual void createTable(const std::string& table) = 0;
    // Leaves the two rows (1, 10) and (2, 20), committed.
    virtual void resetTable(const std::string& table) = 0;
    // Before the scenarios of a mode: what the mode needs of the whole data
    // source (SQLite's journal mode).
    virtual void enterMode(const std::string& mode) = 0;
    // Drops the table and puts back what enterMode changed.
    virtual void cleanUp(const std::string& table) = 0;
    // The connection of transaction index (from 0) at the mode.
    virtual std::unique_ptr<TIsolationSession> openSession(const std::string& mode,
                                                           unsigned index) = 0;
};
