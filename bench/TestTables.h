#pragma once

#include <string>

// The four test tables dropped, made again from sql/<dialect>/schema.sql and
// filled at scale 1 by the generator, as the load benchmarks start them.
void makeTestTables(const std::string& connectionString, const char* dialect);
