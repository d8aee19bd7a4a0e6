#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "isolation/IsolationLayer.h"
#include "platform/adodb/ADOConnection.h"

// How a session begins its transactions and what it says first.
struct TADOIsolationSetup {
    std::optional<adodb::IsolationLevel> level;  // none: the engine's own
    std::chrono::milliseconds lockWait{0};       // set once after connecting
    // A statement of the engine's own that begins in place of BeginTrans, COMMIT
    // and ROLLBACK ending it; empty: BeginTrans.
    std::string beginStatement;
    // The bound on the server's silence unless the connection string sets one.
    unsigned replyTimeoutSeconds = 0;
};

// One transaction of the isolation test through the record-set data-access
// layer, on a connection of its own.
class TADOIsolationSession : public TIsolationSession {
public:
    TADOIsolationSession(const std::string& connectionString, const TADOIsolationSetup& setup);
    ~TADOIsolationSession() override;

    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void execute(const std::string& sql) override;
    TIsolationRows query(const std::string& sql) override;

private:
    adodb::TADOConnection connection_;
    const std::string beginStatement_;
    bool statementOpen_ = false;  // a transaction the begin statement opened has not ended yet
};
