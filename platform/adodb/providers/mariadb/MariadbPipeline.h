#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mysql.h>

#include "platform/adodb/Variant.h"
#include "platform/adodb/providers/mariadb/MariadbTextForm.h"
#include "platform/sysutils/DatabaseError.h"

namespace adodb {

class MariadbConnection;

// The answer to a query sent in a MariadbPipeline, kept for the caller who
// reads it later: its first field, or its failure.
struct MariadbPendingAnswer {
    MariadbConnection* awaiting = nullptr;  // to ask for the answer; null once answered
    std::optional<std::string> value;
    std::optional<EDatabaseError> failure;
};

// Statements of a transaction held as one text of several statements (values
// written in as literals) and sent together, with the COMMIT where the
// transaction ends: one round trip for all of them. The server runs them in
// order and stops at the first that fails, so none after it runs; its failure
// reads "Execution N of the transaction failed: ...", and the answers after it
// fail as not run.
class MariadbPipeline {
public:
    explicit MariadbPipeline(MYSQL* connection);
    ~MariadbPipeline();  // answers still awaited fail: the connection is going
    MariadbPipeline(const MariadbPipeline&) = delete;
    MariadbPipeline& operator=(const MariadbPipeline&) = delete;

    bool empty() const { return statements_.empty(); }
    // Whether a caller waits for an answer of what is held.
    bool keepsAnswers() const;

    // Holds form with values as execution number of the transaction; answer,
    // if not null, gets its answer. False, and nothing held, when a value
    // cannot be written exactly or the text would grow too long.
    bool add(const MariadbTextForm& form, const std::vector<Variant>& values, long long number,
             std::shared_ptr<MariadbPendingAnswer> answer);

    // Sends what is held and then last (COMMIT, ROLLBACK, or nothing when
    // null), and reads every answer. Raises the first failure as MariadbError,
    // last's under lastContext. Holds nothing afterwards.
    void send(const char* last, const char* lastContext);
    // Forgets what is held; answers still awaited fail.
    void discard(const std::string& why);

private:
    struct Statement {
        long long number = 0;
        std::shared_ptr<MariadbPendingAnswer> answer;
    };

    static constexpr std::size_t maxTextBytes = 1 << 20;  // well below max_allowed_packet

    std::string context(std::size_t statement, const char* lastContext) const;
    void fail(std::size_t from, const EDatabaseError& failure, const std::string& skipped);
    void clear();

    MYSQL* connection_;
    std::string text_;
    std::vector<Statement> statements_;
};

}  // namespace adodb
