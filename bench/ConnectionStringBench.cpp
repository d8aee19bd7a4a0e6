// Reading a connection string of many properties, beside a plain split at
// ";" and "=" that does no quoting and keeps every duplicate: reading must
// grow in proportion to the text (40000 properties took 17.8 s when each
// property looked up the ones before it).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"

using adodb::ConnectionString;
using adodb::displayForm;
using adodb::splitSecrets;

namespace {

// Every tenth property a secret, every seventh value quoted.
std::string manyProperties(int count)
{
    std::string text = "Provider=ODBC";
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        text.append(i % 10 == 0 ? ";PWD" : ";Key").append(number);
        if (i % 7 == 0)
            text.append("=\"v;").append(number).append("\"");
        else
            text.append("=v").append(number);
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> plainSplit(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        const std::size_t equals = std::min(text.find('=', pos), end);
        const std::size_t value = std::min(equals + 1, end);
        pairs.emplace_back(std::string(text, pos, equals - pos),
                           std::string(text, value, end - value));
        pos = end + 1;
    }
    return pairs;
}

template <typename F>
Timing best(F&& f)
{
    Timing timing;
    for (int round = 0; round < 5; ++round)
        timeRun(timing, f);
    return timing;
}

}  // namespace

int main()
{
    std::size_t sink = 0;
    Timing parsed[2];
    const int counts[2] = {10000, 40000};
    for (int i = 0; i < 2; ++i) {
        const std::string text = manyProperties(counts[i]);
        parsed[i] = best([&] { sink += ConnectionString::parse(text).properties().size(); });
        const Timing raw = best([&] { sink += plainSplit(text).size(); });
        const Timing shown = best([&] { sink += displayForm(text).size(); });
        const Timing split = best([&] { sink += splitSecrets(text).stored.size(); });
        std::printf("%d properties (%zu bytes)\n", counts[i], text.size());
        // A hash index of the names on top of the scan.
        reportRatio("  parse", parsed[i], raw, 20.0);
        reportRatio("  display form", shown, raw, 10.0);
        reportRatio("  split secrets", split, raw, 10.0);
    }
    const double growth = parsed[1].cpuMs / parsed[0].cpuMs;
    std::printf(
        "parse, 4 times the properties: %.2f times the time (target <= 8; quadratic: 16) %s\n",
        growth, growth <= 8 ? "ok" : "OVER");
    return sink == 0;
}
