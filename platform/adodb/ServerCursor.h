#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/adodb/RowStore.h"
#include "platform/adodb/SqlDialect.h"
#include "platform/adodb/driver/Driver.h"

// The rows of a server cursor: a window of at most windowBlocks blocks of
// blockRows rows, each fetched when a row of it is wanted. The statement is
// read as a derived table, so every fetch is one statement of the engine:
// with a key, the rows in key order, a block found by seeking from the key of
// a held neighbour (or from either end, counting back from the last row), so
// the first and the last rows cost the same; without one, the rows in the
// engine's order, a block found by its offset from the first row. Nothing is
// held on the data source between fetches: no transaction, no open statement.
namespace adodb {

class ServerCursor {
public:
    static constexpr std::size_t blockRows = 256;
    static constexpr std::size_t windowBlocks = 16;
    // The derived table's name; nothing outside refers to it.
    static constexpr const char* pageName = "zeltrin_page";

    // sql (as inner gives it) reads fieldCount columns; keyFields are the key's columns among them
    // in key order (empty: paged by offset) and keyNames their names as the
    // result calls them.
    ServerCursor(std::string sql, int fieldCount, std::vector<int> keyFields,
                 std::vector<std::string> keyNames);

    // Counts the rows and fetches the first block.
    void open(DriverConnection& connection);
    std::size_t size() const { return size_; }
    // Makes row (from 0, below size()) the current one, fetching its block
    // when the window does not hold it. A block is read from the table as it
    // is then: rows deleted or added since open shift the rows after them,
    // and a block the table cannot fill any more raises EDatabaseError. On
    // failure the current row stays.
    void seek(DriverConnection& connection, std::size_t row);
    // Precondition: a seek succeeded.
    FieldValue field(int index) const { return blocks_[current_].rows.field(currentRow_, index); }
    // Puts new values in place of the current row's (its key unchanged).
    void replace(const std::vector<FieldValue>& fields);
    // The rows the window holds now.
    std::size_t heldRows() const;

    // sql as a derived table holds it: without the semicolons and comments
    // that end it.
    static std::string inner(const std::string& sql, const SqlDialect& dialect);
    // The statement that describes sql's columns and plan reading one row at
    // most (with none, some engines plan no table at all).
    static std::string describing(const std::string& sql);

private:
    struct Block {
        std::size_t number = 0;
        RowStore rows;
        std::uint64_t lastUse = 0;
    };
    // How a block is reached: from a key (after the last row of a held block
    // or before the first row of one) or from an end of the rows, skipping
    // skip rows on the way.
    struct Route {
        bool descending = false;
        const Block* from = nullptr;
        std::size_t skip = 0;
    };

    std::size_t rowsOfBlock(std::size_t number) const;
    Route routeTo(std::size_t number) const;
    void fetch(DriverConnection& connection, std::size_t number);
    std::vector<Variant> keyOf(const Block& block, std::size_t row) const;

    std::string sql_;
    int fieldCount_;
    std::vector<int> keyFields_;
    std::vector<std::string> keyNames_;
    std::size_t size_ = 0;
    std::vector<Block> blocks_;
    std::size_t current_ = 0;     // the block of the current row
    std::size_t currentRow_ = 0;  // the row within it
    std::uint64_t uses_ = 0;
};

}  // namespace adodb
