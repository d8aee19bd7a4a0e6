#pragma once

#include <sql.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/odbc/OdbcHandle.h"

namespace adodb {

class OdbcSession;

// A statement prepared once with SQLPrepare and run with bound parameters; rows
// are read as text.
class OdbcStatement : public DriverStatement {
public:
    // trustOrigins is false for a driver whose base-column descriptors cannot be
    // relied on; every column then reports an empty origin.
    OdbcStatement(std::shared_ptr<OdbcSession> session, const std::string& sql, bool trustOrigins);
    ~OdbcStatement() override;

    int parameterCount() const override { return static_cast<int>(parameters_.size()); }
    long long rowsAffected() const override { return rowsAffected_; }
    int columnCount() const override { return static_cast<int>(columns_.size()); }
    ColumnOrigin column(int index) const override;
    bool nextRow() override;
    FieldValue field(int index) const override;
    void discardRows() override { closeCursor(); }

private:
    // The value of one parameter as last bound; the driver reads it at execute
    // time, so it stays at a fixed address while the statement lives.
    struct Parameter {
        SQLSMALLINT cType = 0;
        SQLULEN columnSize = 0;
        std::int64_t wideValue = 0;
        std::int32_t signedValue = 0;
        std::string text;
        const char* boundText = nullptr;
        SQLLEN indicator = 0;
    };
    struct Field {
        std::size_t offset = 0;
        std::size_t size = 0;
        bool isNull = true;
    };

    void run(const std::vector<Variant>& parameters) override;
    void check(SQLRETURN rc, std::string_view context) const;
    void bind(SQLUSMALLINT number, Parameter& parameter, const Variant& value);
    void describeColumns();
    void readField(SQLUSMALLINT number, Field& field);
    void closeCursor();
    SQLHSTMT handle() const { return stmt_.get(); }

    std::shared_ptr<OdbcSession> session_;
    OdbcHandle stmt_;
    bool trustOrigins_;
    std::vector<Parameter> parameters_;
    bool described_ = false;
    std::vector<ColumnOrigin> columns_;
    bool cursorOpen_ = false;
    long long rowsAffected_ = -1;
    std::string row_;
    std::vector<Field> fields_;
};

}  // namespace adodb
