#pragma once

#include <string>

#include "platform/sysutils/Exception.h"

// A call the API does not allow in the object's state or with these arguments:
// a closed data set, an index out of range, a transaction that is not open.
// The program is at fault, not the data source, so trying again cannot help.
class EUsageError : public Exception {
public:
    explicit EUsageError(const std::string& message);
};
