#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// An OLE DB connection string: name=value pairs separated by ";". A value in
// double or single quotes may hold ";", and a doubled quote stands for one.
// Names are compared without regard to case and surrounding blanks.
class ConnectionString {
public:
    using Property = std::pair<std::string, std::string>;

    // Where one property stands in the original text, so that a caller can cut
    // or mask it there and leave the rest of the text as the user wrote it.
    struct PropertySpan {
        std::string name;   // without surrounding blanks
        std::string value;  // unquoted
        std::size_t begin;  // first character of the name
        std::size_t valueBegin;  // first character of the value as written (a quote)
        std::size_t valueEnd;    // past the value as written (its closing quote)
        std::size_t end;  // past the ";" that ends the property, or the text's length
    };

    ConnectionString() = default;

    // Throws Exception naming the position of malformed input.
    static ConnectionString parse(const std::string& text);
    static std::vector<PropertySpan> scan(const std::string& text);
    std::string toString() const;
    // A value as the writer puts it after "=": in double quotes, each one doubled,
    // when it holds ";" or a quote or starts or ends with a blank.
    static std::string quoteValue(const std::string& value);

    std::optional<std::string> get(const std::string& name) const;
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);

    const std::vector<Property>& properties() const { return properties_; }

private:
    std::vector<Property> properties_;
};
