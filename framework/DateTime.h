#pragma once

#include <string>

// Days since 1899-12-30 on the local wall clock; the fraction is the time of day.
using TDateTime = double;

// The current local date and time, to the millisecond.
TDateTime Now();

// A duration as "h:nn:ss:zzz": whole days dropped, rounded to the nearest millisecond.
std::string formatDuration(TDateTime duration);

// The seconds of a duration as formatDuration shows it.
double durationSeconds(TDateTime duration);
