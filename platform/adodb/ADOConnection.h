#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/IsolationLevel.h"

namespace adodb {

class Driver;
class DriverConnection;
class TADOCommand;
class TADODataSet;

// A connection to the data source that its connection string's Provider names.
// Outside a transaction every statement commits by itself.
class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();  // closes an open connection
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    const std::string& ConnectionString() const;
    void SetConnectionString(const std::string& text);
    bool LoginPrompt() const;
    void SetLoginPrompt(bool prompt);

    // Throws EDatabaseError of kind Connection when the connection cannot be made.
    void Open();
    // Rolls back an open transaction; never throws.
    void Close();
    bool Connected() const;

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;
    // Whether the open data source refuses every change, as the engine tells.
    bool IsReadOnly();
    // How many connections the open data source takes from this user at once;
    // nullopt when it sets no limit or cannot tell.
    std::optional<unsigned> ConnectionLimit();

    // Applies to the transactions begun after it, on this connection and when it
    // is opened again; it cannot change inside a transaction. Until a level is
    // set (nullopt) the data source's own default holds.
    std::optional<adodb::IsolationLevel> IsolationLevel() const;
    void SetIsolationLevel(adodb::IsolationLevel level);
    // The bound on a server's silence (the property Reply Timeout, in seconds)
    // for a connection string that sets none, where the provider takes one;
    // without it the provider's default holds. Takes effect at Open.
    void SetDefaultReplyTimeout(unsigned seconds);

    // For the command and the data set; throws EUsageError when not open.
    DriverConnection& driverConnection();

private:
    // Commands hold prepared statements of this connection; they drop them
    // before it closes and forget it when it goes. Data sets forget it too, so
    // none of them reaches a freed connection.
    friend class TADOCommand;
    friend class TADODataSet;
    void attach(TADOCommand* command);
    void detach(TADOCommand* command);
    void attach(TADODataSet* dataSet);
    void detach(TADODataSet* dataSet);
    std::vector<TADOCommand*> commands_;
    std::vector<TADODataSet*> dataSets_;

    std::string connectionString_;
    bool loginPrompt_ = true;
    bool inTransaction_ = false;
    std::optional<adodb::IsolationLevel> isolationLevel_;
    std::optional<unsigned> defaultReplyTimeout_;
    std::unique_ptr<DriverConnection> driver_;
};

}  // namespace adodb
