#pragma once

#include <string>

#include <mysql.h>

#include "platform/sysutils/DatabaseError.h"

namespace adodb {

// A failure reported by Connector/C or by the server: its message, SQLSTATE
// and native error code, and the kind of failure they stand for.
class MariadbError : public EDatabaseError {
public:
    MariadbError(const std::string& context, MYSQL* connection);
    MariadbError(const std::string& context, MYSQL_STMT* statement);

    // The connection to the server is gone (the client's own codes for a lost or
    // broken connection); the server has rolled back what was open.
    bool connectionLost() const;

private:
    MariadbError(const std::string& context, const char* message, const char* sqlState,
                 unsigned nativeCode);
};

}  // namespace adodb
