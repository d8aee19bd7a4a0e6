#pragma once

#include <memory>

#include "platform/adodb/providers/postgresql/PostgresqlHandle.h"
#include "platform/sysutils/DatabaseError.h"

namespace adodb {

class PostgresqlPipeline;

// A failure in a pipeline, shared by the answers the server skipped for it.
// Raised to the caller once: by whoever reads a kept answer first, else when
// the pipeline is drained.
struct PostgresqlFailure {
    EDatabaseError error;
    bool raised = false;
};

// The answer to one execution sent in a pipeline, kept for the caller who reads
// it later. Once answered, it needs the pipeline no more.
struct PostgresqlPendingResult {
    // Where the answer is awaited; null once it came, or when the connection went.
    PostgresqlPipeline* pipeline = nullptr;
    PostgresqlResultHandle result;  // the rows or the status, when the execution succeeded
    // Its own failure, or the earlier one for which the server skipped it.
    std::shared_ptr<PostgresqlFailure> failure;
};

}  // namespace adodb
