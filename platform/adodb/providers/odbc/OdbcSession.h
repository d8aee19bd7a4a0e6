#pragma once

#include <string>

#include "platform/adodb/providers/odbc/OdbcHandle.h"

namespace adodb::odbc {

// One connected ODBC connection with its environment. The connection and each of
// its statements share it, so the connection handle outlives every statement
// handle allocated on it whatever order the owners go in.
class OdbcSession {
public:
    // Connects without prompting; throws Exception with the driver's diagnostics.
    explicit OdbcSession(const std::string& connectionString);
    ~OdbcSession();  // rolls back an open transaction and disconnects
    OdbcSession(const OdbcSession&) = delete;
    OdbcSession& operator=(const OdbcSession&) = delete;

    SQLHDBC dbc() const { return dbc_.get(); }

    void setAutocommit(bool on);
    bool autocommit() const { return autocommit_; }

private:
    OdbcHandle env_;
    OdbcHandle dbc_;
    bool autocommit_ = true;
};

}  // namespace adodb::odbc
