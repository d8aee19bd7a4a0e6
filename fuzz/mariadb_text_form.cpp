// What the MariaDB provider's text form writes is what a prepared statement
// stores: each input is a row of values of every parameter type (some null)
// and an SQL mode with or without NO_BACKSLASH_ESCAPES; the row goes once
// through the prepared statement and once as text, and the server must have
// stored the same in both, or refused both alike. A value the text form
// refuses must be one it cannot write exactly. The server is the test one,
// named by ZELTRIN_TEST_MARIADB.
#include <mysql.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Variant.h"
#include "platform/adodb/providers/mariadb/MariadbParameters.h"
#include "platform/adodb/providers/mariadb/MariadbTextForm.h"

using adodb::ConnectionString;
using adodb::MariadbTextForm;
using adodb::Variant;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void run(MYSQL* connection, const std::string& sql)
{
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0)
        fail(sql + ": " + mysql_error(connection));
    mysql_free_result(mysql_store_result(connection));
}

const char* const kTable = "fuzz_text_form";

MYSQL* server()
{
    static MYSQL* connection = [] {
        const char* text = std::getenv("ZELTRIN_TEST_MARIADB");
        if (text == nullptr)
            fail("ZELTRIN_TEST_MARIADB names no server");
        const ConnectionString properties = ConnectionString::parse(text);
        const auto get = [&](const char* name) { return properties.get(name).value_or(""); };
        MYSQL* opened = mysql_init(nullptr);
        mysql_optionsv(opened, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const std::string host = get("Data Source");
        const bool socket = !host.empty() && host.front() == '/';
        if (mysql_real_connect(opened, socket ? nullptr : host.c_str(), get("User ID").c_str(),
                               get("Password").c_str(), get("Initial Catalog").c_str(),
                               static_cast<unsigned>(std::atoi(get("Port").c_str())),
                               socket ? host.c_str() : nullptr, 0) == nullptr)
            fail(mysql_error(opened));
        run(opened, std::string("CREATE TEMPORARY TABLE ") + kTable +
                        " (id INTEGER PRIMARY KEY, t LONGTEXT COLLATE utf8mb4_bin, b LONGBLOB,"
                        " i INTEGER, u INTEGER UNSIGNED, w BIGINT, r DOUBLE)");
        return opened;
    }();
    return connection;
}

// Takes the input's bytes in turn, zeros past its end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T>
    T number()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::string bytes()
    {
        const std::size_t length = byte() % 48;
        std::string text;
        for (std::size_t i = 0; i < length && at_ < size_; ++i)
            text += static_cast<char>(byte());
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MYSQL* c = server();
    Reader input(data, size);
    const std::uint8_t flags = input.byte();
    run(c, (flags & 1) != 0 ? "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES'"
                            : "SET SESSION sql_mode = 'STRICT_ALL_TABLES'");
    std::vector<Variant> values{Variant(input.bytes()),
                                Variant::Blob(input.bytes()),
                                Variant(input.number<std::int32_t>()),
                                Variant(input.number<std::uint32_t>()),
                                Variant(input.number<std::int64_t>()),
                                Variant(input.number<double>())};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if ((flags >> (i + 1)) & 1)
            values[i] = Variant();
    }
    const std::string columns =
        std::string("INSERT INTO ") + kTable + " (id, t, b, i, u, w, r) VALUES (";
    const std::string markers = ", ?, ?, ?, ?, ?, ?)";

    MYSQL_STMT* statement = mysql_stmt_init(c);
    const std::string prepared = columns + "1" + markers;
    if (mysql_stmt_prepare(statement, prepared.data(), prepared.size()) != 0)
        fail(mysql_stmt_error(statement));
    adodb::MariadbParameters parameters;
    parameters.bind(statement, values);
    const bool preparedStored = mysql_stmt_execute(statement) == 0;
    const unsigned preparedError = mysql_stmt_errno(statement);
    mysql_stmt_close(statement);

    const std::optional<MariadbTextForm> form = MariadbTextForm::of(columns + "2" + markers, 6);
    if (!form)
        fail("the INSERT has no text form");
    std::string text;
    if (!form->render(c, values, text)) {
        // Text that is not UTF-8 the server refuses as a prepared statement's value too.
        const bool inexact = (values[5].isReal() && !std::isfinite(values[5].asReal())) ||
                             (values[0].isText() && !preparedStored);
        if (!inexact)
            fail("the text form refused values it can write");
        run(c, std::string("DELETE FROM ") + kTable);
        return 0;
    }
    const bool textStored = mysql_real_query(c, text.data(), text.size()) == 0;
    const unsigned textError = mysql_errno(c);
    if (preparedStored != textStored || (!textStored && preparedError != textError))
        fail("prepared " + std::to_string(preparedError) + ", text " + std::to_string(textError) +
             " (" + mysql_error(c) + "): " + text);
    if (textStored) {
        const std::string compare =
            std::string("SELECT HEX(a.t) <=> HEX(b.t), HEX(a.b) <=> HEX(b.b), a.i <=> b.i,"
                        " a.u <=> b.u, a.w <=> b.w,"
                        " a.r <=> b.r AND CAST(a.r AS CHAR) <=> CAST(b.r AS CHAR) FROM ") +
            kTable + " a, " + kTable + " b WHERE a.id = 1 AND b.id = 2";
        if (mysql_real_query(c, compare.data(), compare.size()) != 0)
            fail(mysql_error(c));
        MYSQL_RES* result = mysql_store_result(c);
        const MYSQL_ROW row = mysql_fetch_row(result);
        for (unsigned i = 0; i < 6; ++i) {
            if (row == nullptr || row[i] == nullptr || std::strcmp(row[i], "1") != 0)
                fail("column " + std::to_string(i) + " differs: " + text);
        }
        mysql_free_result(result);
    }
    run(c, std::string("DELETE FROM ") + kTable);
    return 0;
}
