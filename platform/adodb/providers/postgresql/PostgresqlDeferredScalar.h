#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/postgresql/PostgresqlPendingResult.h"

namespace adodb {

// A query's first field whose execution waits in the connection's pipeline:
// read, it asks the server for the answers up to its own.
class PostgresqlDeferredScalar : public DriverScalar {
public:
    explicit PostgresqlDeferredScalar(std::shared_ptr<PostgresqlPendingResult> pending);

    std::optional<std::string> value() override;

private:
    std::shared_ptr<PostgresqlPendingResult> pending_;
};

}  // namespace adodb
