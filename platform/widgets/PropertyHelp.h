#pragma once

#include <string>

#include <QString>

// What a property of a provider does, in Czech, for the data-link dialog's
// tool tips: "Data Source" is a file of SQLite, a server of PostgreSQL and
// MariaDB. Empty for a property it does not know.
QString propertyHelp(const std::string& provider, const std::string& property);
