#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A TCP proxy on loopback between libpq and a PostgreSQL server that cuts the
// connection at one COMMIT (a simple query of that text, or where the layer
// pipelines the transaction its Parse, or the Bind of a statement prepared as
// COMMIT): after the server has received it (with
// the Sync that ends a pipeline) and answered, the answer never passed
// on, so the transaction committed unseen; or before the server got it, so it
// did not commit. Either way the client sees the connection lost at COMMIT.
// Every other byte passes unchanged; connections after the cut pass whole.
class CommitCutProxy {
public:
    enum class Cut { AfterTheServerAnswered, BeforeTheServerGotIt };

    // Cuts at the commitNumber-th COMMIT of all connections (from 1).
    CommitCutProxy(int serverPort, Cut cut, int commitNumber);
    ~CommitCutProxy();  // ends every relayed connection
    CommitCutProxy(const CommitCutProxy&) = delete;
    CommitCutProxy& operator=(const CommitCutProxy&) = delete;

    int port() const { return port_; }
    // Whether the cut came, as asked for (after the server's answer, where asked).
    bool cutDone() const { return cutDone_; }
    // Relayed connections that neither side has closed yet.
    int openConnections() const { return open_; }

private:
    void acceptConnections();
    void relay(int client);
    struct Connection {
        bool committing = false;                 // its COMMIT went on, its pipeline's Sync not yet
        std::set<std::string> commitStatements;  // prepared as COMMIT
    };

    // Passes one message from the client on, or cuts at it; false once cut.
    bool pass(int server, const std::vector<char>& message, Connection& connection);

    const int serverPort_;
    const Cut cut_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> commitsBeforeCut_;
    std::atomic<bool> cutDone_{false};
    std::atomic<bool> ending_{false};
    std::atomic<int> open_{0};
    std::mutex mutex_;  // guards relays_
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};
