#pragma once

namespace adodb {

class TADOConnection;

// Begins a transaction and rolls it back on destruction unless commit() ran,
// so an exception between the two never leaves half a change behind.
class TransactionGuard {
public:
    explicit TransactionGuard(TADOConnection& connection);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit();

private:
    TADOConnection& connection_;
    bool done_ = false;
};

}  // namespace adodb
