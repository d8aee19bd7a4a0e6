#include "cli/Session.h"

#include <chrono>
#include <ostream>

#include "ado/ADOLoadLayer.h"
#include "framework/Schema.h"
#include "framework/Texts.h"
#include "load/LoadReport.h"
#include "load/LoadRunner.h"

void TStreamLines::Add(const std::string& line)
{
    out_ << line << '\n' << std::flush;
}

namespace {

const char* yesNo(TAnswer answer)
{
    return answer == TAnswer::Yes ? "ano" : "ne";
}

}  // namespace

TCliSession::TCliSession(const std::vector<std::string>& connectionStrings, std::uint32_t scale,
                         std::ostream& out, std::ostream& err, bool showProgress)
    : out_(out), err_(err), log_(out), progress_(out), terminal_(err),
      communicator_(&log_, connectionStrings.front()), connectionStrings_(connectionStrings)
{
    communicator_.setScale(scale);
    if (showProgress)
        communicator_.setProgress([this](TableIndex table, long long done, long long total) {
            terminal_.show(table, done, total);
        });
}

TCliSession::~TCliSession()
{
    terminal_.erase();
    if (communicator_.connected()) {
        try {
            communicator_.disconnect();
        } catch (const std::exception&) {
        }
    }
}

bool TCliSession::connect()
{
    return check(communicator_.connect());
}

void TCliSession::disconnect()
{
    communicator_.disconnect();
}

bool TCliSession::tablesExist()
{
    return answer(communicator_.tablesExist());
}

bool TCliSession::dataExist()
{
    return answer(communicator_.dataExist());
}

bool TCliSession::createTables()
{
    return check(communicator_.createTables());
}

bool TCliSession::dropTables()
{
    return check(communicator_.dropTables());
}

bool TCliSession::generateData()
{
    const bool generated = communicator_.generateData();
    terminal_.erase();
    return check(generated);
}

bool TCliSession::clearData()
{
    return check(communicator_.clearData());
}

bool TCliSession::browse(TableIndex table, int rows)
{
    int columns = 0, gridRows = 0;
    if (!check(communicator_.prepareTableForBrowsing(table, columns, gridRows)))
        return false;
    out_ << "# " << gridRows - 1 << '\n';
    for (int row = 0; rows > 0 && row <= rows && row < gridRows; ++row) {
        for (int column = 0; column < columns; ++column)
            out_ << (column ? "\t" : "") << communicator_.getCellData(column, row);
        out_ << '\n';
    }
    return true;
}

// A conflict test that ends early has said why in its progress lines.
bool TCliSession::testConcurrentEdit(unsigned type)
{
    if (communicator_.testConcurrentEdit(type, progress_))
        out_ << texts::TestFinished << '\n';
    return true;
}

bool TCliSession::info()
{
    communicator_.getInfo(progress_);
    return true;
}

// The lines answered before a question that fails are printed.
bool TCliSession::caps()
{
    struct Question {
        const char* line;
        TAnswer (TCommunicator::*ask)();
    };
    static constexpr Question questions[] = {
        {"Lze vytvářet tabulky: ", &TCommunicator::canCreateTables},
        {"Lze rušit tabulky: ", &TCommunicator::canDropTables},
        {"Datový zdroj je jen pro čtení: ", &TCommunicator::isReadOnly},
    };
    for (const Question& question : questions) {
        const TAnswer answer = (communicator_.*question.ask)();
        if (answer == TAnswer::Unanswered)
            return check(false);
        out_ << question.line << yesNo(answer) << '\n';
    }
    return true;
}

bool TCliSession::load(TLoadSettings settings)
{
    settings.scale = communicator_.scale();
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
    for (const std::string& line : loadSummary(result))
        out_ << line << '\n';
    out_.flush();
    return loadSucceeded(result);
}

bool TCliSession::check(bool result)
{
    if (!result) {
        out_.flush();
        err_ << communicator_.operationName() << ": operace selhala";
        if (!communicator_.lastError().empty())
            err_ << " - " << communicator_.lastError();
        err_ << '\n';
    }
    return result;
}

// A question's "no" is an answer, not a failure; a question left unanswered is one.
bool TCliSession::answer(TAnswer answer)
{
    if (answer == TAnswer::Unanswered)
        return check(false);
    out_ << communicator_.operationName() << ": " << yesNo(answer) << '\n';
    return true;
}
