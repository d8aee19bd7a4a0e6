#include "cli/CommandLine.h"

#include <charconv>
#include <memory>
#include <ostream>

#include "ado/ADOCommunicator.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* const usage =
    "Použití: zeltrin-cli --connection PŘIHLAŠOVACÍ_ŘETĚZEC OPERACE...\n"
    "Operace:\n"
    "  tables                 zjistí, zda existují testovací tabulky\n"
    "  data                   zjistí, zda testovací tabulky obsahují data\n"
    "  create | drop          vytvoření nebo zrušení testovacích tabulek\n"
    "  generate | clear       naplnění nebo vyprázdnění testovacích tabulek\n"
    "  browse TABULKA [ŘÁDKY] počet řádků tabulky a jejích prvních ŘÁDKY řádků\n"
    "  conflict TYP           test konfliktu současné editace (typ 0 nebo 1)\n"
    "  info                   informace o databázové vrstvě\n"
    "  caps                   co datový zdroj dovoluje\n";

// Prints every line as soon as the communicator adds it.
class StreamLines : public TLineSink {
public:
    explicit StreamLines(std::ostream& out) : out_(out) {}
    void Add(const std::string& line) override { out_ << line << '\n' << std::flush; }
    void Clear() override {}

private:
    std::ostream& out_;
};

// Shows the progress of a generation on one line of a terminal, each report
// over the last, and erases it when the operation ends.
class TerminalProgress {
public:
    explicit TerminalProgress(std::ostream& err) : err_(err) {}
    void show(TableIndex table, long long done, long long total) {
        err_ << '\r' << progressText(table, done, total) << "\x1b[K" << std::flush;
        shown_ = true;
    }
    void erase() {
        if (shown_) err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    std::ostream& err_;
    bool shown_ = false;
};

const char* yesNo(bool answer) { return answer ? "ano" : "ne"; }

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
    Session(const std::string& connectionString, std::ostream& out, std::ostream& err,
            bool showProgress)
        : out_(out), err_(err), log_(out), progress_(out), terminal_(err),
          communicator_(nullptr, &log_, connectionString) {
        if (showProgress)
            communicator_.progress = [this](TableIndex table, long long done, long long total) {
                terminal_.show(table, done, total);
            };
    }

    ~Session() {
        terminal_.erase();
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
                const bool generated = communicator_.generateData();
                terminal_.erase();
                if (!check(generated)) return false;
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
            } else if (op == "caps") {
                out_ << "Lze vytvářet tabulky: " << yesNo(communicator_.canCreateTables()) << '\n'
                     << "Lze rušit tabulky: " << yesNo(communicator_.canDropTables()) << '\n'
                     << "Datový zdroj je jen pro čtení: " << yesNo(communicator_.isReadOnly())
                     << '\n';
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
        out_ << communicator_.operationName << ": " << yesNo(result) << '\n';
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

    std::ostream& out_;
    std::ostream& err_;
    StreamLines log_;
    StreamLines progress_;
    TerminalProgress terminal_;
    TADOCommunicator communicator_;
};

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress) {
    if (args.size() < 2 || args[0] != "--connection") {
        err << usage;
        return exitUsage;
    }
    const std::string& connectionString = args[1];
    // There is no dialog here to complete a string.
    if (connectionString.find(';') == std::string::npos) {
        err << "Přihlašovací řetězec je neúplný (neobsahuje \";\") a na příkazové řádce jej nelze "
               "doplnit v dialogu.\n";
        return exitUsage;
    }
    try {
        Session session(connectionString, out, err, showProgress);
        if (!session.connect()) return exitFailure;
        const bool succeeded = session.run(args, 2);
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
