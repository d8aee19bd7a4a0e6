#pragma once

#include <cstdint>
#include <string>

// The ids the load's transactions write into their history rows, so that one
// whose COMMIT went unanswered can be looked up afterwards. An id is the run's
// prefix (five random letters and digits and "-"), the client and "-" and the
// client's attempt number, the numbers in base 36: at most 22 characters for
// up to 36^6 clients of up to 36^9 attempts each.
std::string newRunIdPrefix();
std::string transactionId(const std::string& runPrefix, unsigned client, std::uint64_t attempt);
