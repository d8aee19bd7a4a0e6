#include "isolation/IsolationReport.h"

#include <algorithm>
#include <cstdio>

#include "framework/DateTime.h"
#include "framework/Texts.h"

namespace {

// Widths count characters: the Czech letters take two bytes.
std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::string pad(const std::string& text, std::size_t width)
{
    const std::size_t length = characters(text);
    return text + std::string(width > length ? width - length : 0, ' ');
}

const char* howText(TIsolationVerdict verdict)
{
    switch (verdict) {
    case TIsolationVerdict::Blocked:
        return "blocked";
    case TIsolationVerdict::Refused:
        return "error";
    case TIsolationVerdict::Snapshot:
        return "snapshot";
    case TIsolationVerdict::Undecided:
        return "undecided";
    case TIsolationVerdict::Occurs:
        break;
    }
    return "occurs";
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// "name": {"G0": value(cell), ...} for every row.
template <typename Value>
std::string byLevel(const TIsolationResult& result, Value value)
{
    const auto& scenarios = isolationScenarios();
    std::string json = "{";
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const TIsolationRow& row = result.rows[r];
        json += (r ? ", " : "") + quoted(row.mode.name) + ": {";
        for (std::size_t c = 0; c < row.cells.size(); ++c)
            json += (c ? ", " : "") + quoted(scenarios[c].id) + ": " + value(row.cells[c]);
        json += "}";
    }
    return json + "}";
}

}  // namespace

std::string isolationDurationLine(const TIsolationResult& result)
{
    constexpr double nanosecondsPerDay = 86400e9;
    return std::string(texts::OpIsolationTest) + ": " +
           formatDuration(static_cast<double>(result.duration.count()) / nanosecondsPerDay);
}

bool prevented(const TIsolationCell& cell)
{
    return cell.verdict != TIsolationVerdict::Occurs &&
           cell.verdict != TIsolationVerdict::Undecided;
}

bool decided(const TIsolationResult& result)
{
    for (const TIsolationRow& row : result.rows)
        for (const TIsolationCell& cell : row.cells)
            if (cell.verdict == TIsolationVerdict::Undecided)
                return false;
    return true;
}

std::string verdictText(const TIsolationCell& cell)
{
    switch (cell.verdict) {
    case TIsolationVerdict::Occurs:
        return "nastává";
    case TIsolationVerdict::Blocked:
        return "blokuje";
    case TIsolationVerdict::Snapshot:
        return "snímek";
    case TIsolationVerdict::Undecided:
        return "nerozhodnuto";
    case TIsolationVerdict::Refused:
        break;
    }
    const std::string sqlState = "SQLSTATE ";
    if (cell.code.rfind(sqlState, 0) == 0)
        return "chyba " + cell.code.substr(sqlState.size());
    const std::string native = "native code ";
    if (cell.code.rfind(native, 0) == 0)
        return "chyba " + cell.code.substr(native.size());
    return "chyba";
}

std::string codeMeaning(const std::string& code)
{
    // The refusals the scenarios meet: PostgreSQL's and the standard's
    // SQLSTATEs, MariaDB's and SQLite's native codes.
    static const std::pair<const char*, const char*> meanings[] = {
        {"SQLSTATE 40001", "serializace"},
        {"SQLSTATE 40P01", "uváznutí"},
        {"SQLSTATE 55P03", "zámek nedostupný"},
        {"SQLSTATE 40000", "transakce zrušena"},
        {"native code 1213", "uváznutí"},
        {"native code 1205", "čekání na zámek vypršelo"},
        {"native code 1020", "záznam se od přečtení změnil"},
        {"native code 5", "databáze zamčena"},
        {"native code 6", "tabulka zamčena"},
        {"native code 517", "zastaralý snímek"},
    };
    for (const auto& [known, meaning] : meanings)
        if (code == known)
            return meaning;
    return {};
}

std::string verdictWithMeaning(const TIsolationCell& cell)
{
    const std::string meaning =
        cell.verdict == TIsolationVerdict::Refused ? codeMeaning(cell.code) : std::string();
    return verdictText(cell) + (meaning.empty() ? "" : ": " + meaning);
}

std::vector<std::string> isolationMatrix(const TIsolationResult& result)
{
    const auto& scenarios = isolationScenarios();
    std::vector<std::string> lines = {"Databáze: " + result.engine};
    std::size_t first = characters("úroveň");
    for (const TIsolationRow& row : result.rows)
        first = std::max(first, characters(row.mode.name));
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < scenarios.size(); ++c) {
        std::size_t width = characters(scenarios[c].id);
        for (const TIsolationRow& row : result.rows)
            width = std::max(width, characters(verdictText(row.cells[c])));
        widths.push_back(width);
    }
    const auto line = [&](const std::string& head, auto cell) {
        std::string text = pad(head, first);
        for (std::size_t c = 0; c < scenarios.size(); ++c)
            text += "  " + pad(cell(c), widths[c]);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    };
    lines.push_back(line("úroveň", [&](std::size_t c) { return scenarios[c].id; }));
    for (const TIsolationRow& row : result.rows)
        lines.push_back(
            line(row.mode.name, [&](std::size_t c) { return verdictText(row.cells[c]); }));
    for (const TIsolationRow& row : result.rows)
        if (!row.mode.note.empty())
            lines.push_back(row.mode.name + ": " + row.mode.note);
    return lines;
}

std::vector<std::string> isolationEvidence(const TIsolationResult& result)
{
    const auto& scenarios = isolationScenarios();
    std::vector<std::string> lines;
    for (const TIsolationRow& row : result.rows)
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const TIsolationCell& cell = row.cells[c];
            lines.push_back(row.mode.name + " " + scenarios[c].id + " (" + scenarios[c].title +
                            "): " + verdictText(cell));
            for (const std::string& step : cell.evidence)
                lines.push_back("  " + step);
        }
    return lines;
}

std::string isolationJson(const TIsolationResult& result)
{
    std::string json = "{\"engine\": " + quoted(result.engine);
    json += ", \"levels\": " + byLevel(result, [](const TIsolationCell& cell) {
                if (cell.verdict == TIsolationVerdict::Undecided)
                    return quoted("undecided");
                return quoted(prevented(cell) ? "prevented" : "occurs");
            });
    json += ", \"how\": " + byLevel(result, [](const TIsolationCell& cell) {
                return quoted(howText(cell.verdict));
            });
    json += ", \"codes\": " +
            byLevel(result, [](const TIsolationCell& cell) { return quoted(cell.code); });
    json += ", \"evidence\": " + byLevel(result, [](const TIsolationCell& cell) {
                std::string steps = "[";
                for (std::size_t i = 0; i < cell.evidence.size(); ++i)
                    steps += (i ? ", " : "") + quoted(cell.evidence[i]);
                return steps + "]";
            });
    json += ", \"notes\": {";
    bool any = false;
    for (const TIsolationRow& row : result.rows)
        if (!row.mode.note.empty()) {
            json += (any ? ", " : "") + quoted(row.mode.name) + ": " + quoted(row.mode.note);
            any = true;
        }
    json += "}";
    if (result.stopped)
        json += ", \"stopped\": true";
    if (!result.error.empty())
        json += ", \"error\": " + quoted(result.error);
    return json + "}";
}
