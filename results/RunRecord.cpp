#include "results/RunRecord.h"

#include <charconv>

#include "framework/DateTime.h"

std::optional<double> headlineFigure(const TRunRecord& run)
{
    if (run.load)
        return run.load->tps;
    if (run.measuredLine && *run.measuredLine < run.durations.size())
        return run.durations[*run.measuredLine].seconds;
    return std::nullopt;
}

std::string headlineText(const TRunRecord& run)
{
    const std::optional<double> figure = headlineFigure(run);
    if (!figure)
        return {};
    if (run.load) {
        char text[64];
        const auto [end, error] =
            std::to_chars(text, text + sizeof text, *figure, std::chars_format::fixed, 1);
        return std::string(text, error == std::errc() ? end : text) + " tps";
    }
    constexpr double secondsPerDay = 86400;
    return formatDuration(*figure / secondsPerDay);
}
