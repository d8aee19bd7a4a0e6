#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <mysql.h>

#include "platform/adodb/Variant.h"
#include "platform/adodb/providers/mariadb/MariadbHandle.h"
#include "platform/adodb/providers/mariadb/MariadbPipeline.h"
#include "platform/adodb/providers/mariadb/MariadbTextForm.h"

namespace adodb {

// Executions of one prepared statement that returns no rows, held and sent
// together through Connector/C's array binding: one round trip for up to
// maxRows executions. The server runs a batch as one statement, so a failed row
// undoes the whole batch; its rows are then run again one by one, which applies
// those before the failed one and finds its number and the server's own
// message: "Execution N of the transaction failed: ...". A failure that ends
// the transaction or the connection (a deadlock, a lost server) names the
// executions of the whole batch instead.
class MariadbBatch {
public:
    explicit MariadbBatch(MYSQL* connection);

    // Whether a batch can hold these values: it sends null, text and 32-bit
    // integers; other values, and a statement without any, go one execution
    // at a time.
    static bool carries(const std::vector<Variant>& values);

    bool empty() const { return rows_ == 0; }
    bool holds(MYSQL_STMT* statement) const { return rows_ > 0 && statement_ == statement; }

    // Holds one execution, number of its transaction; sends the batch first
    // when it is full or belongs to another statement, or when a value does not
    // fit the types bound so far. Raises the failure of that sending. form:
    // the statement's text form, null where it has none.
    void add(MYSQL_STMT* statement, const std::vector<Variant>& values, long long number,
             std::shared_ptr<const MariadbTextForm> form);
    // Hands a batch of one execution to pipeline as text: true when done
    // (the batch then holds nothing), false when it holds more or the text
    // form cannot take it.
    bool moveInto(MariadbPipeline& pipeline);
    // Sends what is held; raises MariadbError for a failure. Held nothing afterwards.
    void send();
    // Forgets what is held without sending it.
    void discard();
    // The statement is being dropped while the batch holds its executions: the
    // batch keeps its handle until they are sent or discarded.
    void adopt(MariadbStatementHandle statement);

private:
    static constexpr unsigned maxRows = 2048;
    static constexpr std::size_t maxTextBytes = 1 << 20;  // well below max_allowed_packet

    enum class Kind { Unset, Signed, Unsigned, Text };
    struct Column {
        Kind kind = Kind::Unset;
        std::vector<std::uint32_t> numbers;  // a signed value keeps its bits
        std::vector<std::string> texts;
        std::vector<char> indicators;  // STMT_INDICATOR_NULL or _NONE per row
    };

    static Kind kindOf(const Variant& value);
    bool fits(const std::vector<Variant>& values) const;
    Variant valueAt(const Column& column, unsigned row) const;
    void runOneByOne();
    void clear();

    MYSQL* connection_;
    MYSQL_STMT* statement_ = nullptr;
    MariadbStatementHandle adopted_;
    std::shared_ptr<const MariadbTextForm> form_;
    std::vector<Column> columns_;
    unsigned rows_ = 0;
    std::size_t textBytes_ = 0;
    long long firstNumber_ = 0;
};

}  // namespace adodb
