#pragma once

#include <cstdint>
#include <string>
#include <variant>

// A parameter value: null, an unsigned or signed 32-bit integer, or text.
class Variant {
public:
    Variant() = default;  // null
    Variant(std::uint32_t value) : value_(value) {}
    Variant(std::int32_t value) : value_(value) {}
    Variant(std::string value) : value_(std::move(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}

    static Variant Null() { return Variant(); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isUInt32() const { return std::holds_alternative<std::uint32_t>(value_); }
    bool isInt32() const { return std::holds_alternative<std::int32_t>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }

    std::uint32_t asUInt32() const { return std::get<std::uint32_t>(value_); }
    std::int32_t asInt32() const { return std::get<std::int32_t>(value_); }
    const std::string& asText() const { return std::get<std::string>(value_); }

    // The value as the text a driver sends for it; empty for null.
    std::string toText() const;

private:
    std::variant<std::monostate, std::uint32_t, std::int32_t, std::string> value_;
};
