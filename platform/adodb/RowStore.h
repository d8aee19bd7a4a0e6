#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/adodb/driver/Driver.h"

// The rows of a client cursor. Each row is one packed run of bytes: for every
// field a varint prefix (0 for null, else the length times four plus its value
// type, plus one) followed by the bytes. Runs follow one another in 64 KiB
// blocks; the index holds the address (block number, offset) of every eighth
// row only, and a row is found by walking from there, so a row costs its
// bytes, a byte or two per field and half a byte. The last row found is kept,
// with the place after its field read last, so reading rows and their fields
// in order walks each field once. A row replaced by Post gets a run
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
        if (!replaced_.empty()) {
            if (const char* run = replacedRun(row))
                return fieldAt(run, 0, index).first;
        }
        if (row != found_.row)
            find(row);
        // Readers take a row's fields in order, mostly: the walk goes on from
        // the field after the last one read.
        const auto [value, after] = next_.field <= index ? fieldAt(next_.at, next_.field, index)
                                                         : fieldAt(found_.at, 0, index);
        next_ = {index + 1, after};
        return value;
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

    // A field of the found row and where its run goes on after it.
    struct Next {
        int field = 0;
        const char* at = nullptr;
    };

    // Field index of the run from in, which starts at field from.
    static std::pair<FieldValue, const char*> fieldAt(const char* in, int from, int index)
    {
        std::size_t prefix = 0;
        for (int i = from; i < index; ++i) {
            in = getVarint(in, prefix);
            if (prefix != 0)
                in += (prefix - 1) >> typeBits;
        }
        in = getVarint(in, prefix);
        if (prefix == 0)
            return {FieldValue{}, in};
        const std::size_t size = (prefix - 1) >> typeBits;
        return {{in, size, false, static_cast<ValueType>((prefix - 1) & typeMask)}, in + size};
    }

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

    // Makes row the found one.
    void find(std::size_t row) const;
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
    mutable Next next_;
};

}  // namespace adodb
