#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adodb/ADOScalar.h"
#include "platform/adodb/Variant.h"

namespace adodb {

class TADOConnection;
class DriverStatement;

class TParameter {
public:
    const std::string& Name() const { return name_; }  // empty for "?"
    const Variant& Value() const { return *value_; }
    void SetValue(Variant value) { *value_ = std::move(value); }
    template <VariantNumber T>
    void SetValue(T value)  // in place, without a Variant in between
    {
        *value_ = value;
    }

private:
    friend class TADOCommand;
    std::string name_;
    Variant* value_ = nullptr;  // the command keeps the values side by side for the driver
};

// A statement with one parameter per ":name" or "?" marker, in marker order.
class TADOCommand {
public:
    TADOCommand();
    ~TADOCommand();
    TADOCommand(const TADOCommand&) = delete;
    TADOCommand& operator=(const TADOCommand&) = delete;

    TADOConnection* Connection() const;
    void SetConnection(TADOConnection* connection);

    const std::string& CommandText() const;
    void SetCommandText(const std::string& text);  // rebuilds Parameters

    bool Prepared() const;
    void SetPrepared(bool prepared);  // true prepares once on the data source

    int ParameterCount() const { return static_cast<int>(parameters_.size()); }
    // Throws EUsageError when out of range. Inline: the generator sets every
    // parameter of every row through it.
    TParameter& Parameters(int index)
    {
        if (index < 0 || index >= ParameterCount())
            parameterOutOfRange(index);
        return parameters_[static_cast<std::size_t>(index)];
    }

    // Runs the statement once with the current values. Throws EUsageError
    // without a connection or text, or when the data source counts other
    // parameters than the markers; EDatabaseError when the data source refuses
    // the statement.
    void Execute();
    // Execute() that also answers the rows the statement changed (-1 when the
    // data source cannot tell yet).
    void Execute(long long& recordsAffected);
    // Runs a query once and returns the first field of its first row as text,
    // without a data set; nullopt when there is no row or the field is null.
    std::optional<std::string> ExecuteScalar();
    // ExecuteScalar() whose execution is asynchronous: inside a transaction
    // the data source may answer only when the value is first read or the
    // transaction ends, so that statements sent meanwhile share its round trip.
    TADOScalar ExecuteScalarAsync();

private:
    friend class TADOConnection;
    [[noreturn]] void parameterOutOfRange(int index) const;
    DriverStatement& statement();
    DriverStatement& prepareStatement();
    void dropStatement();

    TADOConnection* connection_ = nullptr;
    std::string commandText_;
    std::string driverText_;  // the text with the driver's markers
    std::vector<TParameter> parameters_;
    bool prepared_ = false;
    std::unique_ptr<DriverStatement> statement_;
    std::vector<Variant> values_;  // one per parameter, passed to the driver without a copy
};

}  // namespace adodb
