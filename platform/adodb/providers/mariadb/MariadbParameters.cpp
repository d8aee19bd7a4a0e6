#include "platform/adodb/providers/mariadb/MariadbParameters.h"

#include "platform/adodb/providers/mariadb/MariadbError.h"

namespace adodb {

void MariadbParameters::bind(MYSQL_STMT* statement, const std::vector<Variant>& values)
{
    binds_.assign(values.size(), MYSQL_BIND{});
    numbers_.assign(values.size(), 0);
    lengths_.assign(values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Variant& value = values[i];
        MYSQL_BIND& bind = binds_[i];
        if (value.isNull()) {
            bind.buffer_type = MYSQL_TYPE_NULL;
        } else if (value.isText()) {
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = const_cast<char*>(value.asText().data());
            lengths_[i] = value.asText().size();
            bind.buffer_length = lengths_[i];
            bind.length = &lengths_[i];
        } else {
            bind.buffer_type = MYSQL_TYPE_LONG;
            bind.is_unsigned = value.isUInt32();
            numbers_[i] =
                value.isUInt32() ? value.asUInt32() : static_cast<std::uint32_t>(value.asInt32());
            bind.buffer = &numbers_[i];
        }
    }
    if (mysql_stmt_bind_param(statement, binds_.data()) != 0)
        throw MariadbError("Cannot bind the parameters", statement);
}

}  // namespace adodb
