#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class TResultsStore;

// The operations on the results file, which need no data source: history,
// compare and export. Each prints to out and answers whether it succeeded.
using TResultsStep = std::function<bool(TResultsStore&, std::ostream& out)>;

struct TResultsOperation {
    const char* synopsis;
    const char* description;
    // Takes the operation's arguments from words at next on; throws EUsageError.
    std::function<TResultsStep(const std::vector<std::string>& words, std::size_t& next)> parse;
};

// Adding an operation on results is adding a row here.
const std::vector<std::pair<std::string, TResultsOperation>>& resultsOperations();
