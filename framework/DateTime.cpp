#include "framework/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr double msPerDay = 86400000.0;
constexpr double unixEpochInDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

}  // namespace

TDateTime Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return unixEpochInDays + static_cast<double>(ms + local.tm_gmtoff * 1000LL) / msPerDay;
}

namespace {

// The clock may step backwards; the time of day of a negative value is its magnitude.
long long millisecondsOfDay(TDateTime duration)
{
    const long long total = std::llround(std::fabs(duration) * msPerDay);
    return total % static_cast<long long>(msPerDay);
}

}  // namespace

double durationSeconds(TDateTime duration)
{
    return static_cast<double>(millisecondsOfDay(duration)) / 1000.0;
}

std::string formatDuration(TDateTime duration)
{
    const long long ofDay = millisecondsOfDay(duration);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%03lld", ofDay / 3600000,
                  ofDay / 60000 % 60, ofDay / 1000 % 60, ofDay % 1000);
    return text;
}
