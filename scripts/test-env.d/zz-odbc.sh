# Registers the SQLite, PostgreSQL and MariaDB ODBC drivers with the driver
# manager and hands the ODBC connection strings to the tests. Sourced by
# scripts/test.sh after postgresql.sh and mariadb.sh (hence the name), whose
# servers the PostgreSQL and MariaDB strings use.
#
# Exports ZELTRIN_TEST_ODBC_SQLITE (a SQLite file of its own, reached through
# the "SQLite3" driver); when ZELTRIN_TEST_POSTGRESQL is set,
# ZELTRIN_TEST_ODBC_POSTGRESQL (the same database through "PostgreSQL Unicode");
# when ZELTRIN_TEST_MARIADB is set, ZELTRIN_TEST_ODBC_MARIADB (the same
# database through "MariaDB Unicode").

zeltrin_odbc_register() {
    local driver=$1 template=$2
    odbcinst -q -d -n "$driver" >/dev/null 2>&1 && return 0
    if [ ! -f "$template" ]; then
        echo "zz-odbc.sh: the ODBC driver \"$driver\" is not installed ($template is missing)" >&2
        return 1
    fi
    odbcinst -i -d -f "$template" >/dev/null
}

# The value of one property of an OLE DB connection string whose values hold
# no ";" (the test server's strings are made that way).
zeltrin_odbc_property() {
    local name=$1 text=$2 pair
    local IFS=';'
    for pair in $text; do
        if [ "${pair%%=*}" = "$name" ]; then
            printf '%s' "${pair#*=}"
            return 0
        fi
    done
    return 1
}

zeltrin_odbc_start() {
    zeltrin_odbc_register "SQLite3" /usr/share/sqliteodbc/unixodbc.ini || return 1
    zeltrin_odbc_register "PostgreSQL Unicode" /usr/share/psqlodbc/odbcinst.ini.template || return 1
    zeltrin_odbc_register "MariaDB Unicode" /usr/share/odbc-mariadb/odbcinst.ini.template || return 1

    # The leak checker is told of what psqlODBC itself leaks.
    local supp
    supp="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tests/platform/adodb/providers/odbc/lsan.supp"
    export LSAN_OPTIONS="suppressions=$supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

    local dir=/tmp/zeltrin-odbc-$(id -u)
    mkdir -p "$dir"
    export ZELTRIN_TEST_ODBC_SQLITE="Provider=ODBC;Driver={SQLite3};Database=$dir/test.db"

    if [ -n "${ZELTRIN_TEST_POSTGRESQL:-}" ]; then
        local pg=$ZELTRIN_TEST_POSTGRESQL host port database user password
        host=$(zeltrin_odbc_property "Data Source" "$pg")
        port=$(zeltrin_odbc_property "Port" "$pg")
        database=$(zeltrin_odbc_property "Initial Catalog" "$pg")
        user=$(zeltrin_odbc_property "User ID" "$pg")
        password=$(zeltrin_odbc_property "Password" "$pg")
        export ZELTRIN_TEST_ODBC_POSTGRESQL="Provider=ODBC;Driver={PostgreSQL Unicode};Server=$host;Port=$port;Database=$database;User ID=$user;Password=$password"
    fi

    if [ -n "${ZELTRIN_TEST_MARIADB:-}" ]; then
        local maria=$ZELTRIN_TEST_MARIADB host port database user password
        host=$(zeltrin_odbc_property "Data Source" "$maria")
        port=$(zeltrin_odbc_property "Port" "$maria")
        database=$(zeltrin_odbc_property "Initial Catalog" "$maria")
        user=$(zeltrin_odbc_property "User ID" "$maria")
        password=$(zeltrin_odbc_property "Password" "$maria")
        export ZELTRIN_TEST_ODBC_MARIADB="Provider=ODBC;Driver={MariaDB Unicode};Server=$host;Port=$port;Database=$database;User ID=$user;Password=$password"
    fi
}

zeltrin_odbc_start
unset -f zeltrin_odbc_register zeltrin_odbc_property zeltrin_odbc_start
