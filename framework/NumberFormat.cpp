#include "framework/NumberFormat.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// U+00A0: the groups of a number stay on one line.
const std::string NoBreakSpace = "\xC2\xA0";

// Groups of three digits from the right, the sign kept in front.
std::string grouped(const std::string& digits)
{
    const std::size_t sign = !digits.empty() && digits.front() == '-' ? 1 : 0;
    std::string out = digits.substr(0, sign);
    const std::size_t count = digits.size() - sign;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            out += NoBreakSpace;
        out += digits[sign + i];
    }
    return out;
}

}  // namespace

std::string formatFixed(double value, int decimals, TNumberStyle style)
{
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return "?";
    const std::string plain(text, end);
    if (style == TNumberStyle::Machine)
        return plain;
    const std::size_t point = plain.find('.');
    if (point == std::string::npos)
        return grouped(plain);
    return grouped(plain.substr(0, point)) + "," + plain.substr(point + 1);
}

std::string formatCount(long long value, TNumberStyle style)
{
    const std::string plain = std::to_string(value);
    return style == TNumberStyle::Machine ? plain : grouped(plain);
}

std::string formatRatio(double ratio, TNumberStyle style)
{
    if (style == TNumberStyle::Machine)
        return "×" + formatFixed(ratio, 3, style);
    return formatFixed(ratio, ratio < 1 ? 3 : 1, style) + "×";
}

std::string formatLocalTime(const std::string& isoUtc)
{
    std::tm utc{};
    char zone = 0;
    int consumed = 0;
    if (std::sscanf(isoUtc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != isoUtc.size())
        return isoUtc;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t moment = timegm(&utc);
    std::tm local{};
    if (moment == static_cast<std::time_t>(-1) || !localtime_r(&moment, &local))
        return isoUtc;
    char text[64];
    std::snprintf(text, sizeof text, "%d. %d. %d %d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
