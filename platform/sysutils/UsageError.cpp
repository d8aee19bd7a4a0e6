#include "platform/sysutils/UsageError.h"

EUsageError::EUsageError(const std::string& message) : Exception(message) {}
