// The core's scanner finds the parameter markers PostgreSQL finds: when the
// markers found become $1..$n, the server prepares the text with exactly n
// parameters. Text the server refuses tells nothing and is skipped. The
// server is the test one, named by ZELTRIN_TEST_POSTGRESQL.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Placeholders.h"

using adodb::ConnectionString;

namespace {

PGconn* server()
{
    static PGconn* connection = [] {
        const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL");
        if (text == nullptr) {
            std::fputs("ZELTRIN_TEST_POSTGRESQL names no server\n", stderr);
            std::abort();
        }
        const ConnectionString properties = ConnectionString::parse(text);
        const std::pair<const char*, const char*> names[] = {{"Data Source", "host"},
                                                             {"Port", "port"},
                                                             {"Initial Catalog", "dbname"},
                                                             {"User ID", "user"},
                                                             {"Password", "password"}};
        std::vector<std::string> values;
        std::vector<const char*> keywords;
        for (const auto& name : names) {
            if (const auto value = properties.get(name.first)) {
                keywords.push_back(name.second);
                values.push_back(*value);
            }
        }
        std::vector<const char*> valuePointers;
        for (const std::string& value : values)
            valuePointers.push_back(value.c_str());
        keywords.push_back(nullptr);
        valuePointers.push_back(nullptr);
        PGconn* opened = PQconnectdbParams(keywords.data(), valuePointers.data(), 0);
        if (PQstatus(opened) != CONNECTION_OK) {
            std::fputs(PQerrorMessage(opened), stderr);
            std::abort();
        }
        return opened;
    }();
    return connection;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    const adodb::MarkedStatement marked =
        adodb::replacePlaceholders(text, adodb::SqlDialect::postgresql());
    PGresult* prepared = PQprepare(server(), "", marked.driverText.c_str(), 0, nullptr);
    const bool accepted = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!accepted)
        return 0;
    PGresult* described = PQdescribePrepared(server(), "");
    if (PQresultStatus(described) != PGRES_COMMAND_OK)
        std::abort();
    const int count = PQnparams(described);
    PQclear(described);
    if (count != static_cast<int>(marked.names.size()))
        std::abort();
    return 0;
}
