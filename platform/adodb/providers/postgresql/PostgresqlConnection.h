#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/postgresql/PostgresqlHandle.h"
#include "platform/adodb/providers/postgresql/PostgresqlPipeline.h"

namespace adodb {

class PostgresqlStatement;

// One session with a PostgreSQL server. Used by one thread at a time.
//
// With pipelining, repeated executions of a statement that returns no rows
// inside a transaction are queued (PostgresqlPipeline); every other use of the
// connection first waits for them and raises the first failure among them.
class PostgresqlConnection : public DriverConnection {
public:
    // keywords: libpq connection keywords with their values, in order. Throws
    // EDatabaseError of kind Connection when the server cannot be reached.
    PostgresqlConnection(const std::vector<std::pair<std::string, std::string>>& keywords,
                         bool pipelining);
    ~PostgresqlConnection() override;  // closes; the server rolls back an open transaction
    PostgresqlConnection(const PostgresqlConnection&) = delete;
    PostgresqlConnection& operator=(const PostgresqlConnection&) = delete;

    // "$1", "$2"...: libpq numbers its markers.
    std::string marker(int index) const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    std::vector<std::string> primaryKey(const std::string& table) override;

    // For the statements of this connection.
    PostgresqlResultHandle executePrepared(const std::string& name,
                                           const std::vector<const char*>& values);
    // Whether repeated executions of a statement that returns no rows are queued now.
    bool pipelines() const { return pipelining_ && inTransaction_; }
    void queue(const std::string& name, const std::vector<const char*>& values);
    bool returnsRows(const std::string& name);
    // The table and column names of a result column's origin; empty when the
    // table is not one a statement can name without a schema.
    std::pair<std::string, std::string> origin(Oid table, int column);
    // The statement is gone: its server-side statement is dropped at the next chance.
    void release(PostgresqlStatement& statement, const std::string& name);

private:
    std::unique_ptr<DriverStatement> prepareStatement(const std::string& sql,
                                                      int parameterCount) override;

    struct Table {
        std::string name;
        std::map<int, std::string> columns;  // by attribute number
    };

    // Every use but a queued execution: the queue is drained first.
    void synchronous();
    PostgresqlResultHandle check(PGresult* result, const std::string& context) const;
    PostgresqlResultHandle run(const char* sql);
    PostgresqlResultHandle query(const char* sql, const std::vector<const char*>& values);
    void deallocateReleased();

    PostgresqlConnHandle connection_;
    PostgresqlPipeline pipeline_;
    bool pipelining_;
    bool inTransaction_ = false;  // between begin() and commit() or rollback()
    long long executions_ = 0;    // of prepared statements in the transaction, for messages
    std::set<PostgresqlStatement*> statements_;  // detached when the connection closes
    std::vector<std::string> released_;          // server-side statements to drop
    std::unordered_map<Oid, Table> tables_;      // origins, resolved once per table
    unsigned long long statementCount_ = 0;
};

}  // namespace adodb
