#include "platform/adodb/RowStore.h"

#include <cstring>

#include "platform/sysutils/Exception.h"

namespace adodb {

namespace {

std::size_t varintSize(std::size_t value)
{
    std::size_t bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

char* putVarint(char* out, std::size_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

}  // namespace

RowStore::RowStore(int fieldCount) : fieldCount_(fieldCount), scratch_(fieldCount) {}

void RowStore::append(const DriverStatement& statement)
{
    for (int i = 0; i < fieldCount_; ++i)
        scratch_[i] = statement.field(i);
    const std::uint32_t run = write(scratch_);
    if ((size_ & (chunkRows - 1)) == 0)
        index_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(chunkRows));
    address(size_++) = run;
}

void RowStore::replace(std::size_t row, const std::vector<FieldValue>& fields)
{
    address(row) = write(fields);
}

std::uint32_t RowStore::write(const std::vector<FieldValue>& fields)
{
    std::size_t bytes = 0;
    for (const FieldValue& field : fields)
        bytes += field.isNull ? 1 : varintSize(field.size + 1) + field.size;
    const std::uint32_t run = allocate(bytes);
    char* out = blocks_[run >> offsetBits].get() + (run & (blockSize - 1));
    for (const FieldValue& field : fields) {
        if (field.isNull) {
            *out++ = 0;
            continue;
        }
        out = putVarint(out, field.size + 1);
        if (field.size != 0)
            std::memcpy(out, field.data, field.size);
        out += field.size;
    }
    return run;
}

// A run that does not fit the rest of the last block starts a new one; a run
// larger than a quarter block gets a block of its own, at offset 0, so a few
// long rows do not leave most of a block unused.
std::uint32_t RowStore::allocate(std::size_t bytes)
{
    if (!blocks_.empty() && bytes <= blockSize - used_) {
        const std::size_t offset = used_;
        used_ += bytes;
        return static_cast<std::uint32_t>(((blocks_.size() - 1) << offsetBits) | offset);
    }
    if (blocks_.size() == maxBlocks)
        throw Exception("The result is too large to be held by a client cursor.");
    if (bytes > blockSize / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        used_ = blockSize;  // nothing else goes into it
        return static_cast<std::uint32_t>((blocks_.size() - 1) << offsetBits);
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    used_ = bytes;
    return static_cast<std::uint32_t>((blocks_.size() - 1) << offsetBits);
}

}  // namespace adodb
