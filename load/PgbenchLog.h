#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

// A per-transaction log in the format of pgbench's --log, so that tools made
// for its logs read ours: one line per completed transaction,
// "client_id transaction_no time script_no time_epoch time_us", the time
// being the latency in microseconds and the last two when it ended. Clients
// and transactions count from 0; the script is always 0. Clients write from
// their own threads.
class TPgbenchLog {
public:
    // Creates or empties the file, never through a symbolic link; throws
    // Exception with the system's reason.
    explicit TPgbenchLog(const std::string& fileName);
    ~TPgbenchLog();
    TPgbenchLog(const TPgbenchLog&) = delete;
    TPgbenchLog& operator=(const TPgbenchLog&) = delete;

    void add(unsigned client, unsigned long long transaction, std::chrono::nanoseconds latency,
             std::chrono::system_clock::time_point end);
    // Writes what is buffered; throws Exception when a write failed.
    void close();

private:
    const std::string fileName_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};
