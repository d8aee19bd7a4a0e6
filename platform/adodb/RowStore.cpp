#include "platform/adodb/RowStore.h"

#include <cstring>

namespace adodb {

namespace {

constexpr std::size_t blockSize = 64 * 1024;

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

const char* getVarint(const char* in, std::size_t& value)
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

}  // namespace

RowStore::RowStore(int fieldCount) : fieldCount_(fieldCount), scratch_(fieldCount) {}

void RowStore::append(const DriverStatement& statement)
{
    for (int i = 0; i < fieldCount_; ++i)
        scratch_[i] = statement.field(i);
    rows_.push_back(write(scratch_));
}

void RowStore::replace(std::size_t row, const std::vector<FieldValue>& fields)
{
    rows_[row] = write(fields);
}

char* RowStore::write(const std::vector<FieldValue>& fields)
{
    std::size_t bytes = 0;
    for (const FieldValue& field : fields)
        bytes += field.isNull ? 1 : varintSize(field.size + 1) + field.size;
    char* const run = allocate(bytes);
    char* out = run;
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

char* RowStore::allocate(std::size_t bytes)
{
    if (bytes > freeBytes_) {
        // A row larger than a quarter block gets a block of its own, so a few
        // long rows do not leave most of a block unused.
        if (bytes > blockSize / 4) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            return blocks_.back().get();
        }
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        free_ = blocks_.back().get();
        freeBytes_ = blockSize;
    }
    char* run = free_;
    free_ += bytes;
    freeBytes_ -= bytes;
    return run;
}

FieldValue RowStore::field(std::size_t row, int index) const
{
    const char* in = rows_[row];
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

void RowStore::shrink()
{
    rows_.shrink_to_fit();
}

}  // namespace adodb
