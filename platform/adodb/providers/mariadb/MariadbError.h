#pragma once

#include <string>

#include <mysql.h>

#include "platform/sysutils/Exception.h"

namespace adodb {

// A failure reported by Connector/C or by the server: the message, the SQLSTATE
// and the native error code, as "<context>: <message> (SQLSTATE s, native error n)".
class MariadbError : public Exception {
public:
    MariadbError(const std::string& context, MYSQL* connection);
    MariadbError(const std::string& context, MYSQL_STMT* statement);
    MariadbError(const std::string& context, const std::string& message, std::string sqlState,
                 unsigned nativeCode);

    const std::string& sqlState() const { return sqlState_; }
    unsigned nativeCode() const { return nativeCode_; }
    // The connection to the server is gone (the client's own codes for a lost or
    // broken connection); the server has rolled back what was open.
    bool connectionLost() const;

private:
    std::string sqlState_;
    unsigned nativeCode_;
};

}  // namespace adodb
