#pragma once

#include <cstdint>
#include <vector>

#include <mysql.h>

#include "platform/adodb/Variant.h"

namespace adodb {

// One row of parameter values bound to a prepared statement for one execution:
// numbers in binary, text and blobs with their length (so a NUL inside them
// stays), null as null. Text and blobs are sent from the values themselves:
// they must stay alive and unchanged until the execution is done.
class MariadbParameters {
public:
    // Binds values to statement; throws MariadbError when the connector refuses.
    void bind(MYSQL_STMT* statement, const std::vector<Variant>& values);

private:
    std::vector<MYSQL_BIND> binds_;
    union Number {
        std::uint32_t narrow;  // a signed 32-bit value keeps its bits
        std::int64_t wide;
        double real;
    };
    std::vector<Number> numbers_;
    std::vector<unsigned long> lengths_;
};

}  // namespace adodb
