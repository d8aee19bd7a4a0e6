#pragma once

#include <string>

#include "platform/sysutils/Exception.h"

struct sqlite3;

namespace adodb {

// A failure reported by sqlite3, with its message and extended result code.
class SqliteError : public Exception {
public:
    SqliteError(const std::string& context, sqlite3* db, int code);

    int extendedCode() const { return extendedCode_; }

private:
    int extendedCode_;
};

}  // namespace adodb
