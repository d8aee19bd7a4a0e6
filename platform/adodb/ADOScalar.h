#pragma once

#include <memory>
#include <optional>
#include <string>

namespace adodb {

class DriverScalar;

// A query's first field whose execution is asynchronous, as with ADO's
// adAsyncExecute: the data source may still be answering when the command
// returns. Value() waits for the answer the first time and keeps it; the
// transaction's commit waits for it at the latest.
class TADOScalar {
public:
    explicit TADOScalar(std::unique_ptr<DriverScalar> pending);
    ~TADOScalar();
    TADOScalar(TADOScalar&&) noexcept;
    TADOScalar& operator=(TADOScalar&&) noexcept;

    // The first field of the first row as text; nullopt when there is no row
    // or the field is null. Throws EDatabaseError with the query's own failure.
    const std::optional<std::string>& Value();

private:
    std::unique_ptr<DriverScalar> pending_;  // null once the value is read
    std::optional<std::string> value_;
};

}  // namespace adodb
