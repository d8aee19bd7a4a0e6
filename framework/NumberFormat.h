#pragma once

#include <string>

// How the program writes numbers and times. Files, JSON and the command line
// keep the machine's form ("1108.1", ISO 8601 in UTC); the window writes them
// as a Czech reader expects: a decimal comma and a no-break space between
// thousands ("1 108,1"), times in the local wall clock ("3. 1. 2027 15:43:36").
enum class TNumberStyle { Machine, Czech };

// value with exactly decimals digits after the separator.
std::string formatFixed(double value, int decimals, TNumberStyle style);

// A whole number: "1000000" or "1 000 000".
std::string formatCount(long long value, TNumberStyle style);

// A ratio to a first value: "×2.000" for the machine, "2,0×" in Czech, where
// a ratio below one keeps three decimals ("0,001×") so it never reads as 0.
std::string formatRatio(double ratio, TNumberStyle style);

// An ISO 8601 time in UTC ("2027-01-03T14:43:36Z") in the local wall clock,
// "3. 1. 2027 15:43:36"; a text that is no such time comes back unchanged.
std::string formatLocalTime(const std::string& isoUtc);
