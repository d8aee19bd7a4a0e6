#pragma once

#include <memory>

#include "platform/adodb/driver/Driver.h"

// The drivers built into the program. Each lives in a folder of its own with the
// same set of files: <Name>Driver, <Name>Connection, <Name>Statement, <Name>Error.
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
