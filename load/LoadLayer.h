#pragma once

#include <memory>

#include "load/LoadSettings.h"
#include "load/TpcbDraw.h"

// One client of the load: its own connection, used only by the thread that
// opened it.
class TLoadClient {
public:
    virtual ~TLoadClient() = default;  // closes the connection; never throws
    // Runs one TPC-B transaction with the drawn values and commits it. A failure
    // leaves the transaction rolled back and throws, an EDatabaseError where the
    // data source reported it.
    virtual void runTransaction(const TTpcbDraw& draw) = 0;
};

// The sums the TPC-B consistency condition compares.
struct TTpcbTotals {
    long long accountBalances = 0;
    long long tellerBalances = 0;
    long long branchBalances = 0;
    long long historyDeltas = 0;
    long long historyRows = 0;
};

// What a data-access layer supplies to the load test. Its operations are called
// from several threads at once.
class TLoadLayer {
public:
    virtual ~TLoadLayer() = default;
    // Opens the connection of client index (from 0) at the isolation level.
    virtual std::unique_ptr<TLoadClient> openClient(unsigned index,
                                                    adodb::IsolationLevel isolation) = 0;
    // Reads the sums over a connection of its own.
    virtual TTpcbTotals readTotals() = 0;
};
