#include "results/CsvExport.h"

#include <charconv>
#include <ostream>
#include <string_view>

namespace {

std::string field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A text cell a spreadsheet would take for a formula (or for the start of one,
// after a tab or a line break) starts with an apostrophe, which it shows as
// text. Number cells are written by number() and stay numbers.
std::string text(const std::string& value)
{
    if (value.empty() || std::string_view("=+-@\t\r").find(value.front()) == std::string_view::npos)
        return value;
    return "'" + value;
}

std::string number(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, error == std::errc() ? end : text);
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

void writeRow(const std::vector<std::string>& fields, std::ostream& out)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << (i ? "," : "") << field(fields[i]);
    out << "\r\n";
}

}  // namespace

void writeRunsCsv(const std::vector<TRunRecord>& runs, std::ostream& out)
{
    writeRow({"id",
              "kind",
              "started",
              "program_version",
              "host",
              "provider",
              "engine",
              "engine_version",
              "driver",
              "driver_version",
              "connection",
              "scale",
              "duration_seconds",
              "clients",
              "seconds",
              "isolation",
              "completed",
              "failed",
              "serialization_retries",
              "busy_retries",
              "tps",
              "latency_mean_ms",
              "latency_median_ms",
              "latency_p95_ms",
              "latency_p99_ms",
              "latency_max_ms",
              "consistent",
              "connections_lost",
              "longest_outage_s",
              "in_doubt",
              "in_doubt_committed",
              "first_failure",
              "error",
              "conflict_finished",
              "cursor",
              "workload",
              "stopped"},
             out);
    for (const TRunRecord& run : runs) {
        const TRunOrigin& o = run.origin;
        std::vector<std::string> row = {
            std::to_string(run.id), text(run.kind),        text(o.started),
            text(o.programVersion), text(o.host),          text(o.provider),
            text(o.engine),         text(o.engineVersion), text(o.driver),
            text(o.driverVersion),  text(o.connection),    std::to_string(o.scale)};
        row.push_back(!run.load && headlineFigure(run) ? number(*headlineFigure(run)) : "");
        if (const auto& l = run.load) {
            row.insert(row.end(), {std::to_string(l->clients), number(l->seconds),
                                   text(l->isolation),         number(l->completed),
                                   number(l->failed),          number(l->serializationRetries),
                                   number(l->busyRetries),     number(l->tps),
                                   number(l->latencyMean),     number(l->latencyMedian),
                                   number(l->latencyP95),      number(l->latencyP99),
                                   number(l->latencyMax),      l->consistent ? "1" : "0",
                                   number(l->connectionsLost), number(l->longestOutage),
                                   number(l->inDoubt),         number(l->inDoubtCommitted),
                                   text(l->firstFailure),      text(l->error)});
        } else {
            row.resize(row.size() + 20);
        }
        row.push_back(run.conflict ? (run.conflict->finished ? "1" : "0") : "");
        // Added after the columns scripts already read by position.
        row.push_back(text(o.cursor));
        row.push_back(run.load ? text(run.load->workload) : "");
        row.push_back(run.load ? (run.load->stopped ? "1" : "0") : "");
        writeRow(row, out);
    }
}

void writeSeriesCsv(const std::vector<TRunRecord>& runs, std::ostream& out)
{
    writeRow({"run_id", "second", "tps", "latency_median_ms", "latency_p95_ms", "latency_p99_ms",
              "retried", "failed"},
             out);
    for (const TRunRecord& run : runs) {
        if (!run.load)
            continue;
        for (const TSeriesPoint& p : run.load->series)
            writeRow({std::to_string(run.id), number(p.second), number(p.tps),
                      number(p.latencyMedian), number(p.latencyP95), number(p.latencyP99),
                      number(p.retried), number(p.failed)},
                     out);
    }
}

std::string seriesFileName(const std::string& runsFileName)
{
    const std::string extension = ".csv";
    const bool hasExtension = runsFileName.size() > extension.size() &&
                              runsFileName.compare(runsFileName.size() - extension.size(),
                                                   extension.size(), extension) == 0;
    const std::string stem = hasExtension
                                 ? runsFileName.substr(0, runsFileName.size() - extension.size())
                                 : runsFileName;
    return stem + "-series.csv";
}
