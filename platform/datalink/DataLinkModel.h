#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/adodb/driver/Driver.h"

// What the data-link dialog edits, without the dialog: the chosen provider, a
// value for each property the provider declares, and further properties in
// connection-string syntax that keep whatever else a string holds. Each
// provider keeps what was entered for it while another one is chosen, so
// choosing it again finds its values again.
class TDataLinkModel {
public:
    // Starts from an initial string: its provider chosen, its declared
    // properties as values, every other property among the further ones. A
    // string that cannot be parsed, or whose provider is not installed, leaves
    // no provider chosen and is named in problems().
    explicit TDataLinkModel(const std::string& initial);

    // Why the initial string could not be used, a line each; empty when it could.
    const std::vector<std::string>& problems() const { return problems_; }

    // The chosen provider, spelled as it is installed; empty while none is.
    const std::string& provider() const { return provider_; }
    // Chooses an installed provider (its name in any case), or none with an
    // empty name. Throws Exception naming a provider that is not installed.
    void choose(const std::string& provider);
    // The chosen provider's properties in their declared order.
    const std::vector<adodb::PropertyInfo>& properties() const { return properties_; }

    // What was entered for a property of the chosen provider; empty means the
    // provider's default. Without a chosen provider there is nowhere to keep a
    // value, and setting one keeps nothing.
    std::string value(const std::string& property) const;
    void setValue(const std::string& property, const std::string& value);
    std::string further() const;
    void setFurther(const std::string& text);

    // Provider first, then the chosen provider's properties that are not empty
    // in their declared order, then the further properties. Throws Exception
    // when no provider is chosen, or the further properties cannot be parsed or
    // name the provider.
    std::string connectionString() const;
    // message with every password of connectionString() replaced by eight
    // asterisks, for a driver may quote what it was given. Throws as
    // connectionString() does.
    std::string masked(const std::string& message) const;

private:
    struct Entered {
        std::map<std::string, std::string> values;  // by property name
        std::string further;
    };

    std::vector<std::string> problems_;
    std::string provider_;
    std::vector<adodb::PropertyInfo> properties_;
    std::map<std::string, Entered> entered_;  // by provider name
};
