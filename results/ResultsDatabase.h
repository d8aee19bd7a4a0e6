#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// How a results file is opened: reading never writes a byte of it.
// ReadUnchanged reads a file whose folder the user cannot write, where SQLite
// could not make the index of a WAL file's journal: it takes the file as one
// no one changes meanwhile (SQLite's immutable), with no journal to apply.
enum class TResultsAccess { Read, ReadUnchanged, Write };

// A connection to an existing SQLite file of results and its statements. The
// file may come from anyone, so the connection is opened as SQLite advises for
// untrusted databases: defensive, triggers and views off, functions in the
// schema untrusted, its limits cut to what the results schema needs, a
// symbolic link refused, and each call bounded in the work it may do. Every
// failure throws Exception with SQLite's own message and the file's name.
class TResultsDatabase {
public:
    TResultsDatabase(const std::string& fileName, TResultsAccess access);
    ~TResultsDatabase();
    TResultsDatabase(const TResultsDatabase&) = delete;
    TResultsDatabase& operator=(const TResultsDatabase&) = delete;

    const std::string& fileName() const { return fileName_; }
    void execute(const std::string& sql);
    // Ends the transaction a failure left open, for a catch block: SQLite may
    // have rolled it back itself already (a full disk, an I/O error), and a
    // ROLLBACK that fails must not replace the failure being thrown.
    void rollbackAfterFailure() noexcept;
    std::int64_t lastInsertId() const;
    // Whether the last failure was the file locked by another connection.
    bool busy() const;

    // A prepared statement; parameters are bound from 1.
    class Statement {
    public:
        Statement(TResultsDatabase& database, const std::string& sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, double value);
        Statement& bind(int index, const std::string& value);
        Statement& bindNull(int index);
        // True while a row is there to read.
        bool step();
        // Steps once and resets, for a statement that returns no row.
        void run();
        void reset();

        bool isNull(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;
        std::string text(int column) const;

    private:
        TResultsDatabase& database_;
        sqlite3_stmt* statement_ = nullptr;
    };

private:
    static int countWork(void* database);
    void limitConnection();
    std::string lastError() const;
    [[noreturn]] void fail(const std::string& what) const;

    std::string fileName_;
    sqlite3* handle_ = nullptr;
    // Progress callbacks since the current call began.
    long workDone_ = 0;
};
