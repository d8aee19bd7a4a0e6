#pragma once

#include <cstdint>

class TResultsDatabase;

// The tables of the results file. PRAGMA application_id marks a file as ours;
// PRAGMA user_version is the schema's version, raised one step at a time by the
// migrations, from an empty file on.
namespace results_schema {

inline constexpr std::int32_t ApplicationId = 0x5A4C5452;  // "ZLTR"
inline constexpr int CurrentVersion = 4;

// Brings the file from version to CurrentVersion inside the caller's
// transaction; version 0 is an empty file.
void migrate(TResultsDatabase& database, int version);

}  // namespace results_schema
