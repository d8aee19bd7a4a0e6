#include "load/LoadReport.h"

#include <charconv>

#include "framework/DateTime.h"
#include "framework/Texts.h"

namespace {

std::string fixed(double value, int decimals)
{
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string signedNumber(long long value)
{
    return (value > 0 ? "+" : "") + std::to_string(value);
}

std::string consistencyLine(const TLoadResult& result)
{
    const std::string head = "Kontrola konzistence: ";
    if (!result.error.empty() || !result.before || !result.after)
        return head + "neprovedena";
    if (!result.history)
        return head + "neprovedena";
    if (consistent(result))
        return head + "v pořádku";
    const TTpcbTotals& before = *result.before;
    const TTpcbTotals& after = *result.after;
    return head + "nesouhlasí (změna součtu zůstatků účtů " +
           signedNumber(after.accountBalances - before.accountBalances) + ", pokladníků " +
           signedNumber(after.tellerBalances - before.tellerBalances) + ", poboček " +
           signedNumber(after.branchBalances - before.branchBalances) +
           "; součet změn v historii " + signedNumber(after.historyDeltas - before.historyDeltas) +
           "; nových řádků historie " + std::to_string(after.historyRows - before.historyRows) +
           ", z nich s id běhu " + std::to_string(result.history->rows) + " a různých id " +
           std::to_string(result.history->distinctIds) + " při " +
           std::to_string(result.completed) + " dokončených transakcích)";
}

std::string connectionsLine(const TLoadResult& result)
{
    std::string line = "Přerušená spojení: " + std::to_string(result.connectionsLost);
    if (result.connectionsLost > 0)
        line += " (nejdéle bez serveru " + fixed(result.longestOutageSeconds, 1) + " s)";
    return line;
}

std::string inDoubtLine(const TLoadResult& result)
{
    std::string line = "Transakce s nejistým výsledkem: " + std::to_string(result.inDoubt);
    if (result.inDoubt == 0)
        return line;
    if (!result.history)
        return line + " (neověřeno)";
    return line + " (dokončené " + std::to_string(result.inDoubtCommitted) + ", zrušené " +
           std::to_string(result.inDoubt - result.inDoubtCommitted) + ")";
}

}  // namespace

std::string loadDurationLine(const TLoadResult& result)
{
    constexpr double nanosecondsPerDay = 86400e9;
    return std::string(texts::OpLoadTest) + ": " +
           formatDuration(static_cast<double>(result.runDuration.count()) / nanosecondsPerDay);
}

std::string loadProgressLine(const TLoadSample& sample)
{
    std::string line =
        fixed(sample.elapsedSeconds, 0) + " s: " + fixed(sample.transactionsPerSecond, 1) +
        " tps, latence 95 % " + fixed(sample.latencyP95, 3) + " ms, opakované " +
        std::to_string(sample.retried) + ", neúspěšné " + std::to_string(sample.failed);
    if (sample.connectionsLost > 0)
        line += ", přerušená spojení " + std::to_string(sample.connectionsLost);
    if (sample.clientsWithoutServer > 0)
        line += ", klienti bez serveru " + std::to_string(sample.clientsWithoutServer) + " (" +
                fixed(sample.secondsWithoutServer, 1) + " s)";
    if (sample.recoveredAfter > 0)
        line += ", spojení obnoveno po " + fixed(sample.recoveredAfter, 1) + " s";
    return line;
}

bool consistent(const TTpcbTotals& before, const TTpcbTotals& after, unsigned long long completed)
{
    const long long added = after.historyDeltas - before.historyDeltas;
    return after.accountBalances - before.accountBalances == added &&
           after.tellerBalances - before.tellerBalances == added &&
           after.branchBalances - before.branchBalances == added &&
           after.historyRows - before.historyRows == static_cast<long long>(completed);
}

bool consistent(const TLoadResult& result)
{
    return result.before && result.after && result.history &&
           consistent(*result.before, *result.after, result.completed) &&
           result.history->rows == static_cast<long long>(result.completed) &&
           result.history->distinctIds == result.history->rows;
}

bool loadSucceeded(const TLoadResult& result)
{
    return result.error.empty() && consistent(result);
}

std::vector<std::string> loadSummary(const TLoadResult& result)
{
    const TLatencySummary& latency = result.latency;
    const unsigned long long serialization =
        result.retries[static_cast<int>(TRetryKind::Serialization)];
    const unsigned long long busy = result.retries[static_cast<int>(TRetryKind::Busy)];
    const double tps =
        result.workSeconds > 0 ? static_cast<double>(result.completed) / result.workSeconds : 0;
    std::vector<std::string> lines = {
        "Počet klientů: " + std::to_string(result.clients),
        "Dokončené transakce: " + std::to_string(result.completed),
        "Transakce za sekundu: " + fixed(tps, 1),
        "Latence v ms: průměr " + fixed(latency.mean, 3) + ", medián " + fixed(latency.median, 3) +
            ", 95 % " + fixed(latency.p95, 3) + ", 99 % " + fixed(latency.p99, 3) + ", maximum " +
            fixed(latency.max, 3),
        "Opakované transakce: " + std::to_string(serialization + busy) + " (selhání serializace " +
            std::to_string(serialization) + ", zaneprázdněná databáze " + std::to_string(busy) +
            ")",
        "Neúspěšné transakce: " + std::to_string(result.failed),
        connectionsLine(result),
        inDoubtLine(result),
    };
    if (result.savepointPerStatement)
        lines.push_back("Ovladač ODBC obaluje každý příkaz vlastním bodem uložení (savepoint), což "
                        "každé transakci přidává cesty k serveru; Protocol=7.4-0 v připojovacím "
                        "řetězci to vypne");
    if (!result.firstFailure.empty())
        lines.push_back("První chyba: " + result.firstFailure);
    if (!result.error.empty())
        lines.push_back("Běh byl přerušen: " + result.error);
    lines.push_back(consistencyLine(result));
    return lines;
}
