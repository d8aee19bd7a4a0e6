#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Variant.h"

// What a provider supplies to the core. A driver owns no policy: markers are
// scanned, cursors held and updates built in the core.
namespace adodb {

enum class PropertyKind { Text, Password, File, Number, Choice };

// A property a provider understands, for the connection dialog.
struct PropertyInfo {
    std::string name;
    PropertyKind kind = PropertyKind::Text;
    std::string defaultValue;
    std::vector<std::string> choices;  // for Choice
};

// One field of the current row as text; data is valid until the next row.
struct FieldValue {
    const char* data = nullptr;
    std::size_t size = 0;
    bool isNull = true;
};

// Where a result column comes from; empty base names when the engine cannot tell
// (an expression, an aggregate, a driver without the metadata).
struct ColumnOrigin {
    std::string name;
    std::string baseTable;
    std::string baseColumn;
};

class DriverStatement {
public:
    virtual ~DriverStatement() = default;

    // Runs the statement once with one value per marker. A statement that returns
    // rows is then read with nextRow() until it answers false. The caller keeps
    // parameters alive and unchanged until then (or until discardRows or the next
    // execute), so a driver may bind the values without copying them.
    virtual void execute(const std::vector<Variant>& parameters) = 0;
    // Rows changed by the last execute; -1 when the engine cannot tell yet.
    virtual long long rowsAffected() const = 0;
    virtual int columnCount() const = 0;
    virtual ColumnOrigin column(int index) const = 0;
    virtual bool nextRow() = 0;
    virtual FieldValue field(int index) const = 0;
    // Drops the rows not read yet, so the engine releases what it holds for them
    // (a read lock, an open cursor). A driver that fetches all rows at once has
    // nothing to do.
    virtual void discardRows() {}
};

class DriverConnection {
public:
    virtual ~DriverConnection() = default;  // closes

    // sql carries this driver's markers, as marker() spells them, one per parameter.
    virtual std::unique_ptr<DriverStatement> prepare(const std::string& sql,
                                                     int parameterCount) = 0;
    // The marker of parameter index (from 0): "?" or "$1".
    virtual std::string marker(int index) const = 0;
    virtual std::string quoteIdentifier(const std::string& name) const = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Key columns of a base table in key order; empty when it has no primary key.
    virtual std::vector<std::string> primaryKey(const std::string& table) = 0;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual std::string name() const = 0;
    virtual std::vector<PropertyInfo> properties() const = 0;
    virtual std::unique_ptr<DriverConnection> open(const ConnectionString& properties) = 0;
};

}  // namespace adodb
