#pragma once

#include <memory>

#include <mysql.h>

// Owners of Connector/C's handles. A statement handle must go before the
// connection handle it was made on.
namespace adodb {

struct MariadbConnectionDeleter {
    void operator()(MYSQL* connection) const { mysql_close(connection); }
};
struct MariadbStatementDeleter {
    void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};
struct MariadbResultDeleter {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using MariadbConnectionHandle = std::unique_ptr<MYSQL, MariadbConnectionDeleter>;
using MariadbStatementHandle = std::unique_ptr<MYSQL_STMT, MariadbStatementDeleter>;
using MariadbResultHandle = std::unique_ptr<MYSQL_RES, MariadbResultDeleter>;

}  // namespace adodb
