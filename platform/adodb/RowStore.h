#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/adodb/driver/Driver.h"

// The rows of a client cursor. Each row is one packed run of bytes: for every
// field a length prefix (a varint holding 0 for null, else the length plus one)
// followed by the text. Runs are cut from 64 KiB blocks and found through a
// 32-bit address (block number, offset), kept in fixed-size chunks of the row
// index, so a row costs its text, a byte or two per field and four bytes, and
// appending never moves what is already stored.
namespace adodb {

class RowStore {
public:
    explicit RowStore(int fieldCount);

    // Appends the statement's current row; throws Exception when the store is full.
    void append(const DriverStatement& statement);
    // Puts a new run in place of row's; the old one stays unused until the store goes.
    void replace(std::size_t row, const std::vector<FieldValue>& fields);
    // Inline: the grid and every reader come through here once per cell.
    FieldValue field(std::size_t row, int index) const
    {
        const std::uint32_t run = index_[row >> chunkBits][row & (chunkRows - 1)];
        const char* in = blocks_[run >> offsetBits].get() + (run & (blockSize - 1));
        std::size_t prefix = 0;
        for (int i = 0; i < index; ++i) {
            in = getVarint(in, prefix);
            if (prefix != 0)
                in += prefix - 1;
        }
        in = getVarint(in, prefix);
        if (prefix == 0)
            return {};
        return {in, prefix - 1, false};
    }
    std::size_t size() const { return size_; }

private:
    static constexpr int offsetBits = 16;
    static constexpr std::size_t blockSize = std::size_t{1} << offsetBits;
    static constexpr std::size_t maxBlocks = std::size_t{1} << (32 - offsetBits);
    static constexpr int chunkBits = 14;
    static constexpr std::size_t chunkRows = std::size_t{1} << chunkBits;

    static const char* getVarint(const char* in, std::size_t& value)
    {
        value = 0;
        int shift = 0;
        for (;;) {
            const auto byte = static_cast<unsigned char>(*in++);
            value |= static_cast<std::size_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                return in;
            shift += 7;
        }
    }

    std::uint32_t write(const std::vector<FieldValue>& fields);
    std::uint32_t allocate(std::size_t bytes);
    std::uint32_t& address(std::size_t row) { return index_[row >> chunkBits][row & (chunkRows - 1)]; }

    int fieldCount_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;  // bytes taken from the last block
    std::vector<std::unique_ptr<std::uint32_t[]>> index_;
    std::size_t size_ = 0;
    std::vector<FieldValue> scratch_;
};

}  // namespace adodb
