#include "cli/Session.h"

#include <ostream>

#include "framework/Dbconst.h"

void TStreamLines::Add(const std::string& line) { out_ << line << '\n' << std::flush; }

TCliSession::TCliSession(const std::string& connectionString, std::ostream& out, std::ostream& err)
    : out_(out), err_(err), log_(out), progress_(out), communicator_(nullptr, &log_, connectionString) {}

TCliSession::~TCliSession() {
    if (communicator_.connected) {
        try {
            communicator_.disconnect();
        } catch (const std::exception&) {
        }
    }
}

bool TCliSession::connect() { return check(communicator_.connect()); }

void TCliSession::disconnect() { communicator_.disconnect(); }

bool TCliSession::tablesExist() { return answer(communicator_.tablesExist()); }

bool TCliSession::dataExist() { return answer(communicator_.dataExist()); }

bool TCliSession::createTables() { return check(communicator_.createTables()); }

bool TCliSession::dropTables() { return check(communicator_.dropTables()); }

bool TCliSession::generateData() { return check(communicator_.generateData()); }

bool TCliSession::clearData() { return check(communicator_.clearData()); }

bool TCliSession::browse(TableIndex table, int rows) {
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

// A conflict test that ends early has said why in its progress lines.
bool TCliSession::testConcurrentEdit(unsigned type) {
    if (communicator_.testConcurrentEdit(type, progress_)) out_ << texts::TestFinished << '\n';
    return true;
}

bool TCliSession::info() {
    communicator_.getInfo(progress_);
    return true;
}

bool TCliSession::check(bool result) {
    if (!result) {
        out_.flush();
        err_ << communicator_.operationName << ": operace selhala";
        if (!communicator_.lastError().empty()) err_ << " - " << communicator_.lastError();
        err_ << '\n';
    }
    return result;
}

// A question's answer is its result, not a failure.
bool TCliSession::answer(bool result) {
    out_ << communicator_.operationName << ": " << (result ? "ano" : "ne") << '\n';
    return true;
}
