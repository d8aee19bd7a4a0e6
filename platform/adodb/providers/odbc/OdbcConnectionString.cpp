#include "platform/adodb/providers/odbc/OdbcConnectionString.h"

#include <string_view>

#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/OdbcAttributes.h"
#include "platform/adodb/providers/odbc/OdbcCatalog.h"
#include "platform/sysutils/DatabaseError.h"
#include "platform/sysutils/Text.h"

namespace adodb {

namespace {

// The characters the ODBC grammar does not allow in a keyword.
void checkKeyword(const std::string& name)
{
    if (name.empty() || name.find_first_of("[]{}(),;?*=!@") != std::string::npos) {
        throw EDatabaseError(DatabaseErrorKind::Connection,
                             "ODBC: the keyword \"" + name +
                                 "\" is empty or holds a character an ODBC keyword cannot hold");
    }
}

[[noreturn]] void refuseSemicolon(const std::string& keyword)
{
    throw EDatabaseError(DatabaseErrorKind::Connection,
                         "ODBC: the driver ends a value at every \";\" and reads no braces, so the "
                         "value of \"" +
                             keyword + "\" cannot hold \";\"");
}

// Extended Properties is passed on whole; it must not leave a brace open that
// would swallow what follows it, nor hold a ";" the driver would split on.
void checkExtendedProperties(std::string_view text, OdbcValueSyntax syntax)
{
    for (const OdbcAttribute& attribute : scanOdbcAttributes(text)) {
        if (syntax == OdbcValueSyntax::SplitsAtEverySemicolon &&
            attribute.value.find(';') != std::string::npos) {
            refuseSemicolon(attribute.keyword);
        }
    }
}

// Christian Werner's SQLite ODBC drivers read their string with a plain split
// at ";"; the file names are those the driver manager lists for them.
bool splitsAtEverySemicolon(const std::string& driverFile)
{
    return driverFile.find("sqlite3odbc") != std::string::npos ||
           driverFile.find("sqliteodbc") != std::string::npos;
}

}  // namespace

std::string odbcConnectionString(const ConnectionString& properties, OdbcValueSyntax syntax)
{
    std::string result;
    std::string extended;
    for (const auto& [name, value] : properties.properties()) {
        if (sameText(name, "Provider")) {
            continue;
        }
        // The driver manager reads the string up to its first NUL.
        if (value.find('\0') != std::string::npos) {
            throw EDatabaseError(DatabaseErrorKind::Connection,
                                 "ODBC: the value of \"" + name + "\" holds a NUL character");
        }
        if (sameText(name, "Extended Properties")) {
            checkExtendedProperties(value, syntax);
            // Blanks and separators at either end would leave an empty
            // property when appended.
            extended = trimmed(value, " \t;");
            continue;
        }
        std::string keyword = name;
        if (sameText(name, "User ID")) {
            keyword = "UID";
        } else if (sameText(name, "Password")) {
            keyword = "PWD";
        }
        checkKeyword(keyword);
        if (syntax == OdbcValueSyntax::SplitsAtEverySemicolon) {
            if (value.find(';') != std::string::npos) {
                refuseSemicolon(keyword);
            }
            result += keyword + "=" + value + ";";
        } else {
            result += keyword + "=" + bracedOdbcValue(value) + ";";
        }
    }
    result += extended;
    return result;
}

OdbcValueSyntax odbcValueSyntax(const std::string& odbcText)
{
    return splitsAtEverySemicolon(odbcDriverFileOf(odbcText))
               ? OdbcValueSyntax::SplitsAtEverySemicolon
               : OdbcValueSyntax::Braces;
}

std::string odbcDriverFileOf(const std::string& odbcText)
{
    for (const OdbcAttribute& attribute : scanOdbcAttributes(odbcText)) {
        std::string driverFile;
        if (sameText(attribute.keyword, "Driver")) {
            driverFile = odbcDriverFile(attribute.value);
        } else if (sameText(attribute.keyword, "DSN")) {
            driverFile = odbcDriverFile(odbcDataSourceDriver(attribute.value));
        }
        if (!driverFile.empty()) {
            return driverFile;
        }
    }
    return {};
}

}  // namespace adodb
