#pragma once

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

    ConnectionString() = default;

    // Throws Exception naming the position of malformed input.
    static ConnectionString parse(const std::string& text);
    std::string toString() const;

    std::optional<std::string> get(const std::string& name) const;
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);

    const std::vector<Property>& properties() const { return properties_; }

private:
    std::vector<Property> properties_;
};
