#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace adodb {

// An OLE DB connection string: name=value pairs separated by ";". A value in
// double or single quotes may hold ";", and a doubled quote stands for one.
// Names are compared without regard to case and surrounding blanks. When a
// name is repeated, reading keeps the last value, except for Provider, whose
// first value counts (as OLE DB documents); editing with set() replaces.
// In a name, OLE DB reads "==" as one "="; no provider has such a name, so
// reading refuses it. "Name==x" with no single "=" after it before its ";" is
// read as Name with the value "=x": strings written before values starting
// with "=" were quoted stay readable.
class ConnectionString {
public:
    using Property = std::pair<std::string, std::string>;

    // Where one property stands in the original text, so that a caller can cut
    // or mask it there and leave the rest of the text as the user wrote it.
    struct PropertySpan {
        std::string name;        // without surrounding blanks
        std::string value;       // unquoted
        std::size_t begin;       // first character of the name
        std::size_t valueBegin;  // first character of the value as written (a quote)
        std::size_t valueEnd;    // past the value as written (its closing quote)
        std::size_t end;         // past the ";" that ends the property, or the text's length
    };

    ConnectionString() = default;

    // Throws malformedConnectionString naming the position of malformed input,
    // never its text.
    static ConnectionString parse(const std::string& text);
    static std::vector<PropertySpan> scan(const std::string& text);
    std::string toString() const;
    // A value as the writer puts it after "=": in double quotes, each one doubled,
    // when it holds ";" or a quote, starts with "=" or starts or ends with a blank.
    static std::string quoteValue(const std::string& value);

    std::optional<std::string> get(const std::string& name) const;
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);

    const std::vector<Property>& properties() const { return properties_; }

private:
    std::vector<Property> properties_;
};

}  // namespace adodb
