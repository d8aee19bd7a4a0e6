#pragma once

#include <memory>
#include <string>
#include <vector>

namespace adodb {
class Driver;
class DriverConnection;
}
class TADOCommand;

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

    // For the command and the data set; throws EUsageError when not open.
    adodb::DriverConnection& driverConnection();

private:
    // Commands hold prepared statements of this connection; they drop them
    // before it closes and forget it when it goes.
    friend class TADOCommand;
    void attach(TADOCommand* command);
    void detach(TADOCommand* command);
    std::vector<TADOCommand*> commands_;

    std::string connectionString_;
    bool loginPrompt_ = true;
    bool inTransaction_ = false;
    std::unique_ptr<adodb::DriverConnection> driver_;
};
