#pragma once

#include <string>

#include "platform/adodb/driver/ServerTimeouts.h"
#include "platform/adodb/providers/odbc/OdbcError.h"
#include "platform/adodb/providers/odbc/OdbcHandle.h"

namespace adodb {

// One connected ODBC connection with its environment. The connection and each of
// its statements share it, so the connection handle outlives every statement
// handle allocated on it whatever order the owners go in.
class OdbcSession {
public:
    // Connects without prompting, with the login and connection timeouts
    // set from timeouts; throws EDatabaseError of kind Connection with the
    // driver's diagnostics.
    OdbcSession(const std::string& connectionString, const ServerTimeouts& timeouts);
    ~OdbcSession();  // rolls back an open transaction and disconnects; never throws
    OdbcSession(const OdbcSession&) = delete;
    OdbcSession& operator=(const OdbcSession&) = delete;

    [[nodiscard]] SQLHDBC dbc() const { return dbc_.get(); }
    // A text answer of SQLGetInfo.
    [[nodiscard]] std::string textInfo(SQLUSMALLINT type) const;
    // Christian Werner's SQLite ODBC drivers.
    [[nodiscard]] bool sqliteDriver() const
    {
        return nativeCodes_ == OdbcNativeCodes::SqliteResultCodes;
    }
    [[nodiscard]] OdbcNativeCodes nativeCodes() const { return nativeCodes_; }
    // psqlODBC with its statement-level rollback: a savepoint around every statement.
    [[nodiscard]] bool savepointPerStatement() const { return savepointPerStatement_; }
    // SQL_ATTR_QUERY_TIMEOUT for each statement: the reply bound, or 0 for a
    // driver of an embedded engine, where nothing can stall.
    [[nodiscard]] SQLULEN queryTimeout() const { return queryTimeout_; }

    void setAutocommit(bool on);
    [[nodiscard]] bool autocommit() const { return autocommit_; }

private:
    OdbcHandle env_;
    OdbcHandle dbc_;
    // What the driver's native codes mean, from the driver's file name.
    OdbcNativeCodes nativeCodes_ = OdbcNativeCodes::DriverOwn;
    bool autocommit_ = true;
    bool savepointPerStatement_ = false;
    SQLULEN queryTimeout_ = 0;
};

}  // namespace adodb
