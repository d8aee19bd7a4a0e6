#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/adodb/driver/Driver.h"
#include "platform/adodb/providers/mariadb/MariadbPipeline.h"

namespace adodb {

// A query's first field whose statement waits in the connection's pipeline:
// read, it sends what the pipeline holds.
class MariadbDeferredScalar : public DriverScalar {
public:
    explicit MariadbDeferredScalar(std::shared_ptr<MariadbPendingAnswer> answer);

    std::optional<std::string> value() override;

private:
    std::shared_ptr<MariadbPendingAnswer> answer_;
};

}  // namespace adodb
