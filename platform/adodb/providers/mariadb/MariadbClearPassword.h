#pragma once

#include <mysql.h>

// Connector/C loads mysql_clear_password on the server's word: one
// authentication switch and the password leaves as plain text, from this
// provider and from the MariaDB ODBC driver, which shares the connector in this
// process. The guard is a plugin of that name registered before any session,
// so the connector finds it instead of loading its own. It sends the password
// only over TLS with the server's certificate verified, or on a connection
// whose user allowed it.
namespace adodb {

// Registers the guard once for the process; throws EDatabaseError when the
// connector already holds a plugin of that name.
void guardClearPassword();

// Lets the guard send the password on this connection without verified TLS.
void allowClearPassword(MYSQL* connection);

}  // namespace adodb
