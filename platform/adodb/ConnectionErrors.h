#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sysutils/DatabaseError.h"

// The mistakes a connection string can hold, one factory each, whoever finds
// them: every one is an EDatabaseError of kind Connection, like a connection
// the data source refuses. A message names properties and places, never a
// value: after an unquoted secret holding ";" a value may be a piece of it.
namespace adodb {

class Driver;

// Text that cannot be read; grammar names it ("connection string", "ODBC
// connection string").
EDatabaseError malformedConnectionString(std::string_view grammar, const std::string& what,
                                         std::size_t position);

// A property the driver does not take; which says which one ("the property
// \"Colour\"").
EDatabaseError unknownProperty(const Driver& driver, const std::string& which);

// A value the provider cannot take, and what it must be.
EDatabaseError invalidPropertyValue(const std::string& provider, const std::string& property,
                                    const std::string& expected);

}  // namespace adodb
