#include "platform/adodb/ADOScalar.h"

#include "platform/adodb/driver/Driver.h"

namespace adodb {

TADOScalar::TADOScalar(std::unique_ptr<DriverScalar> pending) : pending_(std::move(pending)) {}

TADOScalar::~TADOScalar() = default;
TADOScalar::TADOScalar(TADOScalar&&) noexcept = default;
TADOScalar& TADOScalar::operator=(TADOScalar&&) noexcept = default;

const std::optional<std::string>& TADOScalar::Value()
{
    if (pending_) {
        value_ = pending_->value();
        pending_.reset();
    }
    return value_;
}

}  // namespace adodb
