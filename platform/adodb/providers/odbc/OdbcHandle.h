#pragma once

#include <sql.h>

namespace adodb {

// Owns one ODBC handle and frees it when it goes; the parent handle must
// outlive it.
class OdbcHandle {
public:
    OdbcHandle() = default;
    // Allocates a handle of the given type under parent; throws EDatabaseError
    // with the parent's diagnostics when the driver manager refuses.
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();
    OdbcHandle(OdbcHandle&& other) noexcept;
    OdbcHandle& operator=(OdbcHandle&& other) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    [[nodiscard]] SQLHANDLE get() const { return handle_; }
    [[nodiscard]] SQLSMALLINT type() const { return type_; }

private:
    void reset() noexcept;

    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = nullptr;
};

}  // namespace adodb
