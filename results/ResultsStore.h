#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results/RunRecord.h"

class TResultsDatabase;

// The file of recorded runs: an SQLite database in WAL mode with a busy
// timeout, so that programs recording at the same time wait for each other and
// lose nothing. Opening a file that is not a results file, or is of a newer
// schema than this program knows, throws Exception and leaves the file as it
// was; an older one is migrated.
class TResultsStore {
public:
    // Creates the file and its folders when missing.
    explicit TResultsStore(const std::string& fileName);
    ~TResultsStore();
    TResultsStore(const TResultsStore&) = delete;
    TResultsStore& operator=(const TResultsStore&) = delete;

    // Stores the run in one transaction; returns its id.
    std::int64_t record(const TRunRecord& run);
    // The ids of the last count runs (all when count is 0), oldest first.
    std::vector<std::int64_t> lastIds(std::size_t count) const;
    // The runs of these ids in this order; throws Exception naming an id not there.
    std::vector<TRunRecord> read(const std::vector<std::int64_t>& ids) const;
    void remove(const std::vector<std::int64_t>& ids);

private:
    TRunRecord readOne(std::int64_t id) const;

    std::unique_ptr<TResultsDatabase> database_;
};
