#include "platform/adodb/driver/SqlState.h"

namespace adodb {

DatabaseErrorKind sqlStateKind(std::string_view sqlState)
{
    using Kind = DatabaseErrorKind;
    // Single states first: some stand apart from the rest of their class.
    struct State {
        std::string_view state;
        Kind kind;
    };
    static constexpr State states[] = {
        {"40001", Kind::Serialization},  // serialization failure
        {"40002", Kind::Constraint},     // integrity constraint violation at commit
        {"40P01", Kind::Serialization},  // PostgreSQL: deadlock detected
        {"25006", Kind::ReadOnly},       // read-only SQL transaction
        {"55P03", Kind::Busy},           // PostgreSQL: lock not available (NOWAIT, lock_timeout)
        {"57P01", Kind::Connection},     // PostgreSQL: the server is shutting down
        {"57P02", Kind::Connection},     // PostgreSQL: the server crashed
        {"57P03", Kind::Connection},     // PostgreSQL: the server does not take connections yet
    };
    for (const State& s : states) {
        if (sqlState == s.state)
            return s.kind;
    }
    static constexpr State classes[] = {
        {"08", Kind::Connection},  // connection exception
        {"28", Kind::Connection},  // invalid authorization specification
        {"23", Kind::Constraint},  // integrity constraint violation
        {"42", Kind::Syntax},      // syntax error or access rule violation
    };
    if (sqlState.size() == 5) {
        for (const State& c : classes) {
            if (sqlState.substr(0, 2) == c.state)
                return c.kind;
        }
    }
    return Kind::Other;
}

}  // namespace adodb
