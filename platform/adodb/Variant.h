#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <variant>

namespace adodb {

// The number types a Variant holds.
template <typename T>
concept VariantNumber = std::same_as<T, std::uint32_t> || std::same_as<T, std::int32_t> ||
    std::same_as<T, std::int64_t> || std::same_as<T, double>;

// A parameter value: null, an unsigned or signed 32-bit integer, text, and for
// the values a data set matches as they were read, a 64-bit integer, a real
// number and a blob.
class Variant {
public:
    Variant() = default;  // null
    Variant(std::uint32_t value) : value_(value) {}
    Variant(std::int32_t value) : value_(value) {}
    Variant(std::int64_t value) : value_(value) {}
    Variant(double value) : value_(value) {}
    Variant(std::string value) : value_(std::move(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}

    // A number of the type the value holds already is only stored: a command's
    // parameter gets a new one for every row it inserts.
    template <VariantNumber T>
    Variant& operator=(T value)
    {
        if (T* held = std::get_if<T>(&value_)) [[likely]]
            *held = value;
        else
            value_ = value;
        return *this;
    }

    static Variant Null() { return Variant(); }
    static Variant Blob(std::string bytes)
    {
        Variant blob;
        blob.value_ = Bytes{std::move(bytes)};
        return blob;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isUInt32() const { return std::holds_alternative<std::uint32_t>(value_); }
    bool isInt32() const { return std::holds_alternative<std::int32_t>(value_); }
    bool isInt64() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isInteger() const { return isUInt32() || isInt32() || isInt64(); }
    bool isReal() const { return std::holds_alternative<double>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isBlob() const { return std::holds_alternative<Bytes>(value_); }

    std::uint32_t asUInt32() const { return std::get<std::uint32_t>(value_); }
    std::int32_t asInt32() const { return std::get<std::int32_t>(value_); }
    std::int64_t asInt64() const { return std::get<std::int64_t>(value_); }
    // Precondition: isInteger().
    std::int64_t asInteger() const
    {
        if (const auto* value = std::get_if<std::uint32_t>(&value_))
            return *value;
        if (const auto* value = std::get_if<std::int32_t>(&value_))
            return *value;
        return std::get<std::int64_t>(value_);
    }
    double asReal() const { return std::get<double>(value_); }
    const std::string& asText() const { return std::get<std::string>(value_); }
    const std::string& asBlob() const { return std::get<Bytes>(value_).bytes; }

    // The value as the text a driver sends for it; empty for null. A real
    // number is written in its shortest form that reads back exactly.
    std::string toText() const;

private:
    struct Bytes {
        std::string bytes;
    };
    std::variant<std::monostate, std::uint32_t, std::int32_t, std::int64_t, double, std::string,
                 Bytes>
        value_;
};

}  // namespace adodb
