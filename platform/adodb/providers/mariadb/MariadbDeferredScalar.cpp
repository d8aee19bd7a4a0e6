#include "platform/adodb/providers/mariadb/MariadbDeferredScalar.h"

#include "platform/adodb/providers/mariadb/MariadbConnection.h"

namespace adodb {

MariadbDeferredScalar::MariadbDeferredScalar(std::shared_ptr<MariadbPendingAnswer> answer)
    : answer_(std::move(answer))
{
}

std::optional<std::string> MariadbDeferredScalar::value()
{
    if (answer_->awaiting != nullptr)
        answer_->awaiting->await(*answer_);
    if (answer_->failure)
        throw *answer_->failure;
    return answer_->value;
}

}  // namespace adodb
