#pragma once

#include <cstdint>
#include <vector>

#include <mysql.h>

#include "platform/adodb/Variant.h"

namespace adodb {

// One row of parameter values bound to a prepared statement for one execution:
// integers in binary, text with its length (so a NUL inside it stays), null as
// null. Text is sent from the values themselves: they must stay alive and
// unchanged until the execution is done.
class MariadbParameters {
public:
    // Binds values to statement; throws MariadbError when the connector refuses.
    void bind(MYSQL_STMT* statement, const std::vector<Variant>& values);

private:
    std::vector<MYSQL_BIND> binds_;
    std::vector<std::uint32_t> numbers_;  // a signed value keeps its bits
    std::vector<unsigned long> lengths_;
};

}  // namespace adodb
