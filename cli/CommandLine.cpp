#include "cli/CommandLine.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <ostream>

#include "ado/ADOCommunicator.h"
#include "ado/ADOLoadLayer.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* const usage =
    "Použití: zeltrin-cli --connection PŘIHLAŠOVACÍ_ŘETĚZEC [--connection ...] [--scale N] "
    "OPERACE...\n"
    "Operace:\n"
    "  tables                 zjistí, zda existují testovací tabulky\n"
    "  data                   zjistí, zda testovací tabulky obsahují data\n"
    "  create | drop          vytvoření nebo zrušení testovacích tabulek\n"
    "  generate | clear       naplnění nebo vyprázdnění testovacích tabulek\n"
    "  browse TABULKA [ŘÁDKY] počet řádků tabulky a jejích prvních ŘÁDKY řádků\n"
    "  conflict TYP           test konfliktu současné editace (typ 0 nebo 1)\n"
    "  info                   informace o databázové vrstvě\n"
    "  load KLIENTI SEKUNDY [read-committed|repeatable-read|serializable]\n"
    "                         zátěžový test TPC-B; klienti se rozdělí mezi všechny\n"
    "                         zadané přihlašovací řetězce\n"
    "--scale N                generate a load pracují s N pobočkami (výchozí 1)\n";

// Prints every line as soon as the communicator adds it.
class StreamLines : public TLineSink {
public:
    explicit StreamLines(std::ostream& out) : out_(out) {}
    void Add(const std::string& line) override { out_ << line << '\n' << std::flush; }
    void Clear() override {}

private:
    std::ostream& out_;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool parseNumber(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

TableIndex parseTable(const std::string& text) {
    for (int t = BranchesTable; t < NoTable; ++t)
        if (text == tableName(static_cast<TableIndex>(t))) return static_cast<TableIndex>(t);
    throw UsageError("Neznámá tabulka: " + text);
}

class Session {
public:
    Session(const std::vector<std::string>& connectionStrings, std::uint32_t scale,
            std::ostream& out, std::ostream& err)
        : out_(out), err_(err), log_(out), progress_(out),
          communicator_(nullptr, &log_, connectionStrings.front()),
          connectionStrings_(connectionStrings) {
        communicator_.scale = scale;
    }

    ~Session() {
        // Only reached connected when an operation raised; that failure is the one reported.
        if (communicator_.connected) {
            try {
                communicator_.disconnect();
            } catch (const std::exception&) {
            }
        }
    }

    bool connect() { return check(communicator_.connect()); }
    void disconnect() { communicator_.disconnect(); }

    // Runs the operations from position i on; false when one of them failed.
    bool run(const std::vector<std::string>& args, std::size_t i) {
        while (i < args.size()) {
            const std::string& op = args[i++];
            if (op == "tables") {
                answer(communicator_.tablesExist());
            } else if (op == "data") {
                answer(communicator_.dataExist());
            } else if (op == "create") {
                if (!check(communicator_.createTables())) return false;
            } else if (op == "drop") {
                if (!check(communicator_.dropTables())) return false;
            } else if (op == "generate") {
                if (!check(communicator_.generateData())) return false;
            } else if (op == "clear") {
                if (!check(communicator_.clearData())) return false;
            } else if (op == "browse") {
                if (i == args.size()) throw UsageError("Operace browse potřebuje tabulku.");
                const TableIndex table = parseTable(args[i++]);
                int rows = 0;
                if (i < args.size() && parseNumber(args[i], rows)) ++i;
                if (!browse(table, rows)) return false;
            } else if (op == "conflict") {
                int type = -1;
                if (i == args.size() || !parseNumber(args[i], type) || type < 0)
                    throw UsageError("Operace conflict potřebuje typ testu 0 nebo 1.");
                ++i;
                if (communicator_.testConcurrentEdit(static_cast<unsigned>(type), progress_))
                    out_ << texts::TestFinished << '\n';
            } else if (op == "info") {
                communicator_.getInfo(progress_);
            } else if (op == "load") {
                TLoadSettings settings;
                int clients = 0, seconds = 0;
                if (i + 1 >= args.size() || !parseNumber(args[i], clients) || clients < 1 ||
                    !parseNumber(args[i + 1], seconds) || seconds < 1)
                    throw UsageError("Operace load potřebuje počet klientů a počet sekund.");
                i += 2;
                if (i < args.size()) {
                    if (const auto isolation = parseLoadIsolation(args[i])) {
                        settings.isolation = *isolation;
                        ++i;
                    }
                }
                settings.clients = static_cast<unsigned>(clients);
                settings.duration = std::chrono::seconds(seconds);
                settings.scale = communicator_.scale;
                if (!load(settings)) return false;
            } else {
                throw UsageError("Neznámá operace: " + op);
            }
        }
        return true;
    }

private:
    bool check(bool result) {
        if (!result) {
            out_.flush();
            err_ << communicator_.operationName << ": operace selhala";
            if (!communicator_.lastError().empty()) err_ << " - " << communicator_.lastError();
            err_ << '\n';
        }
        return result;
    }

    void answer(bool result) {
        out_ << communicator_.operationName << ": " << (result ? "ano" : "ne") << '\n';
    }

    bool browse(TableIndex table, int rows) {
        int columns = 0, gridRows = 0;
        if (!check(communicator_.prepareTableForBrowsing(table, columns, gridRows))) return false;
        out_ << "# " << gridRows - 1 << '\n';
        for (int row = 0; rows > 0 && row <= rows && row < gridRows; ++row) {
            for (int column = 0; column < columns; ++column)
                out_ << (column ? "\t" : "") << communicator_.getCellData(column, row);
            out_ << '\n';
        }
        return true;
    }

    // Progress each second on err, the duration line and the summary on out;
    // false when the run broke off or its sums do not hold.
    bool load(const TLoadSettings& settings) {
        TADOLoadLayer layer(connectionStrings_);
        TLoadRunner runner(layer, settings);
        runner.start();
        auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!runner.waitUntil(next)) {
            err_ << loadProgressLine(runner.sample()) << '\n' << std::flush;
            next += std::chrono::seconds(1);
        }
        const TLoadResult result = runner.wait();
        out_ << loadDurationLine(result) << '\n';
        for (const std::string& line : loadSummary(result)) out_ << line << '\n';
        out_.flush();
        return loadSucceeded(result);
    }

    std::ostream& out_;
    std::ostream& err_;
    StreamLines log_;
    StreamLines progress_;
    TADOCommunicator communicator_;
    const std::vector<std::string> connectionStrings_;
};

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> connectionStrings;
    std::uint32_t scale = 1;
    std::size_t first = 0;  // the first operation
    while (first + 1 < args.size() && (args[first] == "--connection" || args[first] == "--scale")) {
        if (args[first] == "--connection") {
            connectionStrings.push_back(args[first + 1]);
        } else if (const auto parsed = tpcb::parseScale(args[first + 1])) {
            scale = *parsed;
        } else {
            err << "Měřítko musí být celé číslo od 1 do " << tpcb::MaxScale << ".\n" << usage;
            return exitUsage;
        }
        first += 2;
    }
    if (connectionStrings.empty()) {
        err << usage;
        return exitUsage;
    }
    // There is no dialog here to complete a string.
    for (const std::string& connectionString : connectionStrings) {
        if (connectionString.find(';') == std::string::npos) {
            err << "Přihlašovací řetězec je neúplný (neobsahuje \";\") a na příkazové řádce jej "
                   "nelze doplnit v dialogu.\n";
            return exitUsage;
        }
    }
    try {
        Session session(connectionStrings, scale, out, err);
        if (!session.connect()) return exitFailure;
        const bool succeeded = session.run(args, first);
        session.disconnect();
        return succeeded ? 0 : exitFailure;
    } catch (const UsageError& e) {
        err << e.what() << '\n' << usage;
        return exitUsage;
    } catch (const std::exception& e) {
        out.flush();
        err << e.what() << '\n';
        return exitFailure;
    }
}
