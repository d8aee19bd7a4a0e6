#pragma once

#include <string>

// The whole of sql/<folder>/schema.sql, comments and all, built into the
// program; nullptr for a folder sql/ does not have.
const char* testTablesSql(const std::string& folder);
