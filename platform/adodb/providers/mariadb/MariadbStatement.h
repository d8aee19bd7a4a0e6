#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/mariadb/MariadbHandle.h"
#include "platform/adodb/providers/mariadb/MariadbParameters.h"
#include "platform/adodb/providers/mariadb/MariadbTextForm.h"

namespace adodb {

class MariadbConnection;

// One statement prepared on the server, executed with its parameters bound in
// binary. A result is read whole into the client, each field as text. An
// execution that the connection holds for a batch or its pipeline has no count
// of rows yet (-1).
class MariadbStatement : public DriverStatement {
public:
    MariadbStatement(MariadbConnection& connection, MariadbStatementHandle handle, std::string sql);
    ~MariadbStatement() override;
    MariadbStatement(const MariadbStatement&) = delete;
    MariadbStatement& operator=(const MariadbStatement&) = delete;

    int parameterCount() const override;
    long long rowsAffected() const override;
    int columnCount() const override;
    ColumnOrigin column(int index) const override;
    bool nextRow() override;
    FieldValue field(int index) const override;
    void discardRows() override;
    int tableInstances() override;
    std::unique_ptr<DriverScalar>
    executeScalarLater(const std::vector<Variant>& parameters) override;

    // The connection closes before the statement: the handle goes now.
    void detach();

private:
    void run(const std::vector<Variant>& parameters) override;

    static constexpr unsigned long initialFieldSize = 64;

    void bindResult();
    void fetchTruncated();

    MariadbConnection* connection_;
    MariadbStatementHandle handle_;
    std::string sql_;
    unsigned long parameterCount_;
    bool returnsRows_;
    std::shared_ptr<const MariadbTextForm> textForm_;  // null where it has none
    // Whether the first column reads the same as text and in binary.
    bool firstColumnAsText_ = false;
    bool executed_ = false;
    MariadbParameters parameters_;
    long long rowsAffected_ = -1;

    MariadbResultHandle metadata_;  // the result's columns; null without a result
    std::vector<MYSQL_BIND> resultBinds_;
    std::vector<std::vector<char>> buffers_;
    std::vector<unsigned long> lengths_;
    std::vector<my_bool> nulls_;
    bool onRow_ = false;
};

}  // namespace adodb
