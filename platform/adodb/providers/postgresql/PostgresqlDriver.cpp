#include "platform/adodb/providers/postgresql/PostgresqlDriver.h"

#include <algorithm>
#include <utility>

#include <libpq-fe.h>

#include "platform/adodb/providers/DriverFactories.h"
#include "platform/adodb/providers/postgresql/PostgresqlConnection.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

struct NamedKeyword {
    const char* property;
    const char* keyword;
};

constexpr NamedKeyword namedKeywords[] = {
    {"Data Source", "host"},     {"Port", "port"},         {"Initial Catalog", "dbname"},
    {"User ID", "user"},         {"Password", "password"},
};

// A GUI waits for the connection: an unreachable host must not hang it forever.
constexpr const char* defaultConnectTimeout = "15";

bool yesOrNo(const std::string& property, const std::string& value)
{
    if (sameText(value, "Yes") || sameText(value, "True"))
        return true;
    if (sameText(value, "No") || sameText(value, "False"))
        return false;
    throw EDatabaseError(DatabaseErrorKind::Connection, "The PostgreSQL property " + property +
                                                            " must be Yes or No, not \"" + value +
                                                            "\".");
}

}  // namespace

PostgresqlDriver::PostgresqlDriver()
{
    PQconninfoOption* options = PQconndefaults();
    if (options == nullptr)
        throw EDatabaseError(DatabaseErrorKind::Other,
                             "libpq cannot list its connection keywords: out of memory.");
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        libpqKeywords_.insert(option->keyword);
    PQconninfoFree(options);
}

std::string PostgresqlDriver::name() const
{
    return "PostgreSQL";
}

std::vector<PropertyInfo> PostgresqlDriver::properties() const
{
    return {
        {"Data Source", PropertyKind::Text, "", {}},
        {"Port", PropertyKind::Number, "5432", {}},
        {"Initial Catalog", PropertyKind::Text, "", {}},
        {"User ID", PropertyKind::Text, "", {}},
        {"Password", PropertyKind::Password, "", {}},
        // Repeated executions inside a transaction go out without waiting for
        // each answer (libpq's pipeline mode); No waits for every one.
        {"Pipelining", PropertyKind::Choice, "Yes", {"Yes", "No"}},
    };
}

std::unique_ptr<DriverConnection> PostgresqlDriver::open(const ConnectionString& properties)
{
    // Keywords and values go to libpq as two arrays, and the database name is
    // not expanded: no value can carry a further keyword, however it is quoted.
    std::vector<std::pair<std::string, std::string>> keywords;
    auto add = [&keywords](const std::string& property, const std::string& keyword,
                           const std::string& value) {
        for (const auto& given : keywords) {
            if (given.first == keyword)
                throw EDatabaseError(DatabaseErrorKind::Connection,
                                     "The PostgreSQL connection string sets " + keyword +
                                         " twice (the second time as " + property + ").");
        }
        keywords.emplace_back(keyword, value);
    };

    bool pipelining = true;
    for (const auto& [property, value] : properties.properties()) {
        if (sameText(property, "Provider"))
            continue;
        if (sameText(property, "Pipelining")) {
            pipelining = yesOrNo(property, value);
            continue;
        }
        const auto named =
            std::find_if(std::begin(namedKeywords), std::end(namedKeywords),
                         [&property](const NamedKeyword& k) { return sameText(property, k.property); });
        if (named != std::end(namedKeywords)) {
            add(property, named->keyword, value);
            continue;
        }
        const auto libpq =
            std::find_if(libpqKeywords_.begin(), libpqKeywords_.end(),
                         [&property](const std::string& keyword) { return sameText(property, keyword); });
        if (libpq != libpqKeywords_.end())
            add(property, *libpq, value);
        else
            throw EDatabaseError(DatabaseErrorKind::Connection,
                                 "The PostgreSQL provider does not know the property \"" +
                                     property + "\".");
    }
    if (std::none_of(keywords.begin(), keywords.end(),
                     [](const auto& k) { return k.first == "connect_timeout"; }))
        keywords.emplace_back("connect_timeout", defaultConnectTimeout);
    if (std::none_of(keywords.begin(), keywords.end(),
                     [](const auto& k) { return k.first == "client_encoding"; }))
        keywords.emplace_back("client_encoding", "UTF8");

    return std::make_unique<PostgresqlConnection>(keywords, pipelining);
}

std::unique_ptr<Driver> makePostgresqlDriver()
{
    return std::make_unique<PostgresqlDriver>();
}

}  // namespace adodb
