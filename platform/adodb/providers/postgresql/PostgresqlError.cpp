#include "platform/adodb/providers/postgresql/PostgresqlError.h"

namespace adodb {

namespace {

// libpq's texts end in a newline and may span lines ("FATAL:  ...\n\tIs the
// server running ...?"); a message is one line.
std::string oneLine(const char* text)
{
    std::string line;
    bool blank = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\t' || *c == '\r' || *c == ' ') {
            blank = !line.empty();
            continue;
        }
        if (blank)
            line += ' ';
        blank = false;
        line += *c;
    }
    return line;
}

std::string field(const PGresult* result, int code)
{
    const char* value = result != nullptr ? PQresultErrorField(result, code) : nullptr;
    return value != nullptr ? oneLine(value) : std::string();
}

std::string describe(const std::string& context, const PGresult* result,
                     const PGconn* connection)
{
    std::string text = context + ": ";
    const std::string primary = field(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary.empty()) {
        text += primary;
        const std::string detail = field(result, PG_DIAG_MESSAGE_DETAIL);
        if (!detail.empty())
            text += " " + detail;
    } else if (connection != nullptr && *PQerrorMessage(connection) != '\0') {
        // libpq's own failure (a lost connection): its text for the command
        // holds what the server said before it went, too.
        text += oneLine(PQerrorMessage(connection));
    } else if (result != nullptr && *PQresultErrorMessage(result) != '\0') {
        text += oneLine(PQresultErrorMessage(result));
    } else {
        text += "out of memory";
    }
    const std::string state = field(result, PG_DIAG_SQLSTATE);
    if (!state.empty())
        text += " (SQLSTATE " + state + ")";
    return text;
}

}  // namespace

PostgresqlError::PostgresqlError(const std::string& context, const PGresult* result,
                                 const PGconn* connection)
    : Exception(describe(context, result, connection)),
      sqlState_(field(result, PG_DIAG_SQLSTATE))
{
}

PostgresqlError::PostgresqlError(const std::string& context, const PGconn* connection)
    : PostgresqlError(context, nullptr, connection)
{
}

}  // namespace adodb
