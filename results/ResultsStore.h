#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "results/ResultsDatabase.h"
#include "results/RunRecord.h"

// The file of recorded runs: an SQLite database in WAL mode with a busy
// timeout, so that programs recording at the same time wait for each other and
// lose nothing. A file may come from anyone: opening one that is not a results
// file (another application id, a version this program does not know, any
// object in its schema the migrations did not make) throws Exception before
// anything else is read, and leaves the file as it was; so does a file in a
// folder others may write (see results_path).
class TResultsStore {
public:
    // Read opens the file read-only, as it is: an older version is read
    // without migrating it, and a missing file holds no runs. Write creates the
    // file (0600) and its folders (0700) when missing, switches it to WAL and
    // migrates an older one.
    TResultsStore(const std::string& fileName, TResultsAccess access);
    ~TResultsStore();
    TResultsStore(const TResultsStore&) = delete;
    TResultsStore& operator=(const TResultsStore&) = delete;

    const std::string& fileName() const { return fileName_; }
    // Stores the run in one transaction; returns its id.
    std::int64_t record(const TRunRecord& run);
    // The ids of the last count runs (all when count is 0), oldest first.
    std::vector<std::int64_t> lastIds(std::size_t count) const;
    // The runs of these ids in this order; throws Exception naming an id not there.
    std::vector<TRunRecord> read(const std::vector<std::int64_t>& ids) const;
    void remove(const std::vector<std::int64_t>& ids);

private:
    TRunRecord readOne(std::int64_t id) const;
    // The column when the file's version has it, else the value it stands for.
    std::string column(const char* name, int since, const char* before) const;
    TResultsDatabase& writable();

    std::string fileName_;
    std::unique_ptr<TResultsDatabase> database_;  // none: a missing file read
    int version_ = 0;
};
