#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "platform/sysutils/Exception.h"

// Timing and reporting shared by the benchmarks. The machines are shared, so
// wall time mostly measures the neighbours: the ratios are taken on the
// processor time of this process, the best of several runs.
struct Timing {
    double cpuMs = 1e300;
    double wallMs = 1e300;
};

inline double nowMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Processor and wall time since it was made.
class Stopwatch {
public:
    Timing elapsed() const
    {
        return {nowMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart_, nowMs(CLOCK_MONOTONIC) - wallStart_};
    }

private:
    double cpuStart_ = nowMs(CLOCK_PROCESS_CPUTIME_ID);
    double wallStart_ = nowMs(CLOCK_MONOTONIC);
};

// Keeps the figures of a run where they beat the best so far.
inline void keepBest(Timing& best, const Timing& run)
{
    best.cpuMs = std::min(best.cpuMs, run.cpuMs);
    best.wallMs = std::min(best.wallMs, run.wallMs);
}

// Runs f once and keeps its figures where they beat the best so far.
template <typename F>
void timeRun(Timing& best, F&& f)
{
    const Stopwatch stopwatch;
    f();
    keepBest(best, stopwatch.elapsed());
}

inline void reportRatio(const char* what, const Timing& layer, const Timing& raw, double target)
{
    const double ratio = layer.cpuMs / raw.cpuMs;
    std::printf("%s\n  layer %8.2f ms cpu (%8.2f wall)   raw %8.2f ms cpu (%8.2f wall)\n"
                "  ratio %5.2f (target <= %.2f) %s\n",
                what, layer.cpuMs, layer.wallMs, raw.cpuMs, raw.wallMs, ratio, target,
                ratio <= target ? "ok" : "OVER");
}

// The processor time of this process and of its waited-for children, in
// seconds: a peer client run as a child is measured as the layer is.
struct ProcessorTime {
    double self = 0;
    double children = 0;

    static ProcessorTime now()
    {
        const auto seconds = [](const rusage& usage) {
            return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        return {seconds(self), seconds(children)};
    }
};

// What a shell command prints, its errors among it when it ends 2>&1; a
// command that fails throws with that text.
inline std::string commandOutput(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), n);
    if (pclose(pipe) != 0)
        throw std::runtime_error(command + " failed:\n" + text);
    return text;
}

// The middle of the values; of rounds, it ignores one disturbed by the neighbours.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes the heap hands out now; differences measure what a structure holds.
inline long long heapInUse()
{
    return static_cast<long long>(mallinfo2().uordblks);
}

// Runs compare(label, connection string) for each data source whose variable is
// set; the exit code of a benchmark's main. None set is a failure: a benchmark
// that measured nothing must not look like one that passed.
template <typename Compare>
int compareEachSource(std::initializer_list<std::pair<const char*, const char*>> sources,
                      const char* hint, Compare&& compare)
{
    int compared = 0;
    for (const auto& [label, variable] : sources) {
        const char* text = std::getenv(variable);
        if (text == nullptr || *text == '\0')
            continue;
        try {
            compare(label, text);
            ++compared;
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", label, e.Message().c_str());
            return 1;
        }
    }
    if (compared == 0) {
        std::fprintf(stderr, "%s\n", hint);
        return 1;
    }
    return 0;
}
