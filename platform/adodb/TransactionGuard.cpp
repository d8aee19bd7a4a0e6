#include "platform/adodb/TransactionGuard.h"

#include "platform/adodb/ADOConnection.h"

namespace adodb {

TransactionGuard::TransactionGuard(TADOConnection& connection) : connection_(connection)
{
    connection_.BeginTrans();
}

TransactionGuard::~TransactionGuard()
{
    if (done_ || !connection_.InTransaction())
        return;
    try {
        connection_.RollbackTrans();
    } catch (...) {
        // A destructor cannot report; the data source drops the transaction
        // when the connection closes.
    }
}

void TransactionGuard::commit()
{
    connection_.CommitTrans();
    done_ = true;
}

}  // namespace adodb
