# Starts the MariaDB server the tests run against and hands its connection
# strings to them. Sourced by scripts/test.sh after the packages are installed.
#
# The server is an instance of its own under /tmp (scripts/mariadb-server.sh),
# so it touches no server of the machine: it listens on 127.0.0.1 and on a
# socket only. The test user "zeltrin" logs in with a password made once, at
# random, and kept beside the server (mode 0600); it reaches the server only
# through standard input and files, never through a command line. A server
# that already runs is reused.
#
# Exports ZELTRIN_TEST_MARIADB (TCP on loopback) and ZELTRIN_TEST_MARIADB_SOCKET
# (the same database through the socket); zz-odbc.sh adds the ODBC string.

zeltrin_mariadb_start() {
    local scripts base port=33069 password admin
    scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    base=/tmp/zeltrin-mariadb-$(id -u)

    mkdir -p "$base"
    if [ "$(stat -c %u "$base")" != "$(id -u)" ]; then
        echo "mariadb.sh: $base belongs to someone else" >&2
        return 1
    fi
    chmod 0755 "$base"
    if [ ! -s "$base/password" ]; then
        (umask 077 && head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c 1-24 >"$base/password")
    fi
    password=$(cat "$base/password")

    cat >"$base/my.cnf" <<CONF
[mariadbd]
port = $port
bind-address = 127.0.0.1
skip-name-resolve
default-storage-engine = InnoDB
character-set-server = utf8mb4
collation-server = utf8mb4_unicode_ci
innodb-buffer-pool-size = 128M
innodb-log-file-size = 64M
max-connections = 300
CONF
    "$scripts/mariadb-server.sh" start "$base" || return 1

    admin=(mariadb --no-defaults --socket="$base/run/mysqld.sock" -u "$(id -un)")
    "${admin[@]}" <<SQL || return 1
CREATE USER IF NOT EXISTS 'zeltrin'@'localhost';
CREATE USER IF NOT EXISTS 'zeltrin'@'127.0.0.1';
ALTER USER 'zeltrin'@'localhost' IDENTIFIED BY '$password';
ALTER USER 'zeltrin'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON \`zeltrin%\`.* TO 'zeltrin'@'localhost';
GRANT ALL ON \`zeltrin%\`.* TO 'zeltrin'@'127.0.0.1';
-- The fault tests watch lock waits in information_schema.innodb_trx.
GRANT PROCESS ON *.* TO 'zeltrin'@'localhost';
GRANT PROCESS ON *.* TO 'zeltrin'@'127.0.0.1';
CREATE DATABASE IF NOT EXISTS zeltrin;
SQL

    # The client reads the password from a file of the same mode as the password's.
    (umask 077 && printf '[client]\nuser=zeltrin\npassword=%s\n' "$password" >"$base/client.cnf")
    local client=(mariadb --defaults-extra-file="$base/client.cnf" --socket="$base/run/mysqld.sock")
    if [ "$("${client[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'zeltrin' AND table_name = 'branches'")" = 0 ]; then
        "${client[@]}" zeltrin <"$scripts/../sql/mariadb/schema.sql" || return 1
    fi

    export ZELTRIN_TEST_MARIADB="Provider=MariaDB;Data Source=127.0.0.1;Port=$port;Initial Catalog=zeltrin;User ID=zeltrin;Password=$password"
    export ZELTRIN_TEST_MARIADB_SOCKET="Provider=MariaDB;Data Source=$base/run/mysqld.sock;Initial Catalog=zeltrin;User ID=zeltrin;Password=$password"
}

zeltrin_mariadb_start
unset -f zeltrin_mariadb_start
