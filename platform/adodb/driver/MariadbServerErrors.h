#pragma once

#include <optional>

#include "platform/sysutils/DatabaseError.h"

namespace adodb {

// The kind of a MariaDB (or MySQL) server error that its SQLSTATE leaves too
// vague (HY000 for a lock wait timeout, for instance), by the server's error
// number; nullopt for the others, which their SQLSTATE classifies. Shared by
// the native provider and the ODBC provider on MariaDB's ODBC driver, which
// passes the number on as its native code.
[[nodiscard]] std::optional<DatabaseErrorKind> mariadbServerErrorKind(long long code);

}  // namespace adodb
