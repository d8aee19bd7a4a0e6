#pragma once

#include <string>
#include <vector>

#include "isolation/IsolationRunner.h"

// The texts of an isolation run.

// The run's line of the duration log: "Test izolace transakcí: h:nn:ss:zzz".
std::string isolationDurationLine(const TIsolationResult& result);

// Whether the engine kept the anomaly from happening.
bool prevented(const TIsolationCell& cell);
// Whether the run found what the engine does: no cell is undecided.
bool decided(const TIsolationResult& result);

// A cell in a few words: "nastává", "blokuje", "chyba 40001", "snímek".
std::string verdictText(const TIsolationCell& cell);

// What a refusal's code means, in a word or two: "serializace" for SQLSTATE
// 40001, "uváznutí" for a deadlock; empty for a code it does not know.
std::string codeMeaning(const std::string& code);

// The cell with its code's meaning where it has one: "chyba 40001: serializace".
std::string verdictWithMeaning(const TIsolationCell& cell);

// The engine, then the matrix as an aligned table (a header of the anomalies'
// ids, one row a level) and a line for each level the engine maps onto another.
std::vector<std::string> isolationMatrix(const TIsolationResult& result);

// Each cell's verdict, the refusal's message and the steps as they ran.
std::vector<std::string> isolationEvidence(const TIsolationResult& result);

// One JSON object: "engine", "levels" (level -> anomaly -> "prevented",
// "occurs" or "undecided"), "how" (level -> anomaly -> "blocked", "error",
// "snapshot", "undecided" or "occurs"), "codes", "notes", "evidence" and, when the test broke off,
// "error".
std::string isolationJson(const TIsolationResult& result);
