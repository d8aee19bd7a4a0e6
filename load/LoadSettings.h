#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "load/Workloads.h"
#include "platform/adodb/IsolationLevel.h"

// The isolation level the clients' transactions run at: "read-committed",
// "repeatable-read", "serializable"; nullopt for any other text.
std::optional<adodb::IsolationLevel> parseLoadIsolation(const std::string& text);

// The level as the window names it: "Čtení potvrzených dat", "Opakovatelné
// čtení", "Serializovatelnost"; a text parseLoadIsolation does not know comes
// back as it is.
std::string isolationCaption(adodb::IsolationLevel level);
std::string isolationCaption(const std::string& text);

// What a load run does: so many clients, each for the duration or for a number
// of transactions (whichever ends first when both are set), on data of a scale.
struct TLoadSettings {
    const TWorkload* workload = &workloads().front();
    unsigned clients = 1;
    std::chrono::milliseconds duration{0};         // zero: no time limit
    unsigned long long transactionsPerClient = 0;  // zero: no count limit
    adodb::IsolationLevel isolation = adodb::IsolationLevel::ReadCommitted;
    std::uint32_t scale = 1;
    // A client that finds no server answering for longer ends the run.
    std::chrono::milliseconds outageLimit{30000};
};
