#pragma once

#include <memory>

#include "platform/adodb/driver/Driver.h"

// The drivers built into the program, one factory per provider folder. The
// server providers are optional (ZELTRIN_WITH_POSTGRESQL, ZELTRIN_WITH_ODBC,
// ZELTRIN_WITH_MARIADB).
namespace adodb {

std::unique_ptr<Driver> makeSqliteDriver();
#ifdef ZELTRIN_WITH_POSTGRESQL
std::unique_ptr<Driver> makePostgresqlDriver();
#endif
#ifdef ZELTRIN_WITH_ODBC
std::unique_ptr<Driver> makeOdbcDriver();
#endif
#ifdef ZELTRIN_WITH_MARIADB
std::unique_ptr<Driver> makeMariadbDriver();
#endif

}  // namespace adodb
