#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/adodb/driver/Driver.h"

// The rows of a client cursor. Each row is one packed run of bytes: for every
// field a length prefix (a varint holding 0 for null, else the length plus one)
// followed by the text. Runs are cut from large blocks, so a row costs its text,
// a byte or two per field and one pointer.
namespace adodb {

class RowStore {
public:
    explicit RowStore(int fieldCount);

    // Appends the statement's current row.
    void append(const DriverStatement& statement);
    // Puts a new run in place of row's; the old one stays unused until the store goes.
    void replace(std::size_t row, const std::vector<FieldValue>& fields);
    FieldValue field(std::size_t row, int index) const;
    std::size_t size() const { return rows_.size(); }
    // Gives back the slack of the row index once every row is in.
    void shrink();

private:
    char* write(const std::vector<FieldValue>& fields);
    char* allocate(std::size_t bytes);

    int fieldCount_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;  // unused tail of the last block
    std::size_t freeBytes_ = 0;
    std::vector<const char*> rows_;
    std::vector<FieldValue> scratch_;
};

}  // namespace adodb
