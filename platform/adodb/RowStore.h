#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/adodb/driver/Driver.h"

// The rows of a client cursor. Each row is one packed run of bytes: for every
// field a varint prefix (0 for null, else the length times four plus its value
// type, plus one) followed by the bytes. Runs follow one another in 64 KiB
// blocks; the index holds the address (block number, offset) of every eighth
// row only, and a row is found by walking from there, so a row costs its
// bytes, a byte or two per field and half a byte. The last row found is kept,
// so reading rows in order walks each once. A row replaced by Post gets a run
// of its own; its old run stays in place for the walk.
namespace adodb {

class RowStore {
public:
    explicit RowStore(int fieldCount);

    // Appends the statement's current row; throws Exception when the store is full.
    void append(const DriverStatement& statement);
    // Appends a row of values; throws Exception when the store is full.
    void append(const std::vector<FieldValue>& fields);
    // Puts new values in place of row's.
    void replace(std::size_t row, const std::vector<FieldValue>& fields);
    // Inline: the grid and every reader come through here once per cell.
    FieldValue field(std::size_t row, int index) const
    {
        const char* in = replaced_.empty() ? nullptr : replacedRun(row);
        if (in == nullptr)
            in = row == found_.row ? found_.at : find(row);
        std::size_t prefix = 0;
        for (int i = 0; i < index; ++i) {
            in = getVarint(in, prefix);
            if (prefix != 0)
                in += (prefix - 1) >> typeBits;
        }
        in = getVarint(in, prefix);
        if (prefix == 0)
            return {};
        return {in, (prefix - 1) >> typeBits, false,
                static_cast<ValueType>((prefix - 1) & typeMask)};
    }
    std::size_t size() const { return size_; }

private:
    static constexpr int offsetBits = 16;
    static constexpr std::size_t blockSize = std::size_t{1} << offsetBits;
    static constexpr std::size_t maxBlocks = std::size_t{1} << (32 - offsetBits);
    static constexpr int groupBits = 3;  // one index entry per 2^groupBits rows
    static constexpr int typeBits = 2;
    static constexpr std::size_t typeMask = (std::size_t{1} << typeBits) - 1;

    // A row's place in the run of rows.
    struct Place {
        std::size_t row = static_cast<std::size_t>(-1);
        std::size_t block = 0;
        const char* at = nullptr;
    };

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

    const char* find(std::size_t row) const;
    const char* replacedRun(std::size_t row) const;
    static std::size_t runSize(const std::vector<FieldValue>& fields);
    static void write(char* out, const std::vector<FieldValue>& fields);
    std::uint32_t allocate(std::size_t bytes);

    int fieldCount_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::uint32_t> used_;   // bytes taken from each block
    std::vector<std::uint32_t> index_;  // the run of every 2^groupBits-th row
    std::size_t size_ = 0;
    std::unordered_map<std::size_t, std::unique_ptr<char[]>> replaced_;
    std::vector<FieldValue> scratch_;
    mutable Place found_;
};

}  // namespace adodb
