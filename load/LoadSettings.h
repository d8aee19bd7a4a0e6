#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The isolation level the clients' transactions run at.
enum class TLoadIsolation { ReadCommitted, RepeatableRead, Serializable };

// "read-committed", "repeatable-read", "serializable"; nullopt for any other text.
std::optional<TLoadIsolation> parseLoadIsolation(const std::string& text);

// What a load run does: so many clients, each for the duration or for a number
// of transactions (whichever ends first when both are set), on data of a scale.
struct TLoadSettings {
    unsigned clients = 1;
    std::chrono::milliseconds duration{0};         // zero: no time limit
    unsigned long long transactionsPerClient = 0;  // zero: no count limit
    TLoadIsolation isolation = TLoadIsolation::ReadCommitted;
    std::uint32_t scale = 1;
};
