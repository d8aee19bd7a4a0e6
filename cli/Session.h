#pragma once

#include <iosfwd>
#include <string>

#include "ado/ADOCommunicator.h"
#include "framework/LineSink.h"

// Prints every line as soon as the communicator adds it.
class TStreamLines : public TLineSink {
public:
    explicit TStreamLines(std::ostream& out) : out_(out) {}
    void Add(const std::string& line) override;
    void Clear() override {}

private:
    std::ostream& out_;
};

// One connection of the command line and the operations run over it. Duration
// and progress lines go to out as the window's memos show them; a failed
// operation's name and the data source's message go to err. Every operation
// answers whether it succeeded.
class TCliSession {
public:
    TCliSession(const std::string& connectionString, std::ostream& out, std::ostream& err);
    // Disconnects when an operation raised; that failure is the one reported.
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    bool connect();
    void disconnect();

    bool tablesExist();
    bool dataExist();
    bool createTables();
    bool dropTables();
    bool generateData();
    bool clearData();
    // The row count, then the header and the first rows lines of the grid.
    bool browse(TableIndex table, int rows);
    bool testConcurrentEdit(unsigned type);
    bool info();

private:
    bool check(bool result);
    bool answer(bool result);

    std::ostream& out_;
    std::ostream& err_;
    TStreamLines log_;
    TStreamLines progress_;
    TADOCommunicator communicator_;
};
