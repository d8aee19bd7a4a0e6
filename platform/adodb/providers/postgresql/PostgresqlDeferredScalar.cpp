#include "platform/adodb/providers/postgresql/PostgresqlDeferredScalar.h"

#include "platform/adodb/providers/postgresql/PostgresqlPipeline.h"

namespace adodb {

PostgresqlDeferredScalar::PostgresqlDeferredScalar(std::shared_ptr<PostgresqlPendingResult> pending)
    : pending_(std::move(pending))
{
}

std::optional<std::string> PostgresqlDeferredScalar::value()
{
    if (pending_->pipeline != nullptr)
        pending_->pipeline->await(*pending_);
    if (pending_->failure)
        throw PostgresqlPipeline::raise(*pending_);
    const PGresult* result = pending_->result.get();
    if (PQntuples(result) == 0 || PQnfields(result) == 0 || PQgetisnull(result, 0, 0))
        return std::nullopt;
    return std::string(PQgetvalue(result, 0, 0),
                       static_cast<std::size_t>(PQgetlength(result, 0, 0)));
}

}  // namespace adodb
