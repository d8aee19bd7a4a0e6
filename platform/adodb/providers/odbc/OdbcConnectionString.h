#pragma once

#include <string>

class ConnectionString;

namespace adodb {

// The ODBC connection string for SQLDriverConnect from the provider's
// properties: DSN or Driver and any driver keyword as given, User ID as UID,
// Password as PWD, Extended Properties (a whole ODBC connection string) last.
// A value holding ";", "{" or "}" goes in braces with "}" doubled, so that no
// value can add a keyword; a value the user already gave as a well-formed braced
// value is taken as it stands. Throws EDatabaseError of kind Connection for a keyword ODBC cannot carry,
// a value holding NUL and Extended Properties with an unclosed brace.
std::string odbcConnectionString(const ConnectionString& properties);

// The value as one ODBC attribute value: braced when it needs to be.
std::string odbcAttributeValue(const std::string& value);

}  // namespace adodb
