# Starts the PostgreSQL server the tests run against and hands its connection
# strings to them. Sourced by scripts/test.sh after the packages are installed.
#
# The server is a cluster of its own under /tmp, so it touches no cluster of the
# machine: it listens on 127.0.0.1 and on a socket folder only, and logins over
# both need a password (SCRAM); only the server's own account may log in as the
# superuser, through the socket. A cluster that already runs is reused. The test
# role's password is made once, at random, and kept beside the cluster (mode 0600).
#
# Exports ZELTRIN_TEST_POSTGRESQL (TCP on loopback) and
# ZELTRIN_TEST_POSTGRESQL_SOCKET (the same database through the Unix socket).

zeltrin_postgresql_start() {
    local bin base data run log pwfile port=54329 superuser password
    local -a as_server=()

    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
        echo "postgresql.sh: the PostgreSQL server is not installed" >&2
        return 1
    fi

    base=/tmp/zeltrin-postgresql-$(id -u)
    data=$base/data
    run=$base/run
    log=$base/server.log
    pwfile=$base/password
    if [ "$(id -u)" -eq 0 ]; then
        # The server refuses to run as root.
        as_server=(runuser -u postgres --)
        superuser=postgres
    else
        superuser=$(id -un)
    fi

    mkdir -p "$base"
    if [ "$(stat -c %u "$base")" != "$(id -u)" ]; then
        echo "postgresql.sh: $base belongs to someone else" >&2
        return 1
    fi
    chmod 0755 "$base"
    if [ ! -s "$pwfile" ]; then
        (umask 077 && head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c 1-24 >"$pwfile")
    fi
    password=$(cat "$pwfile")

    if [ ! -f "$data/PG_VERSION" ]; then
        rm -rf "$data" "$run"
        mkdir -p "$data" "$run"
        touch "$log"
        if [ ${#as_server[@]} -gt 0 ]; then
            chown postgres: "$data" "$run" "$log"
        fi
        (cd "$base" && "${as_server[@]}" "$bin/initdb" -D "$data" -U "$superuser" \
            --auth-local=peer --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >/dev/null)
        cat >"$base/pg_hba.conf" <<HBA
local all $superuser peer
local all all scram-sha-256
host all all 127.0.0.1/32 scram-sha-256
HBA
        cat >"$base/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$run'
password_encryption = 'scram-sha-256'
CONF
        "${as_server[@]}" cp "$base/pg_hba.conf" "$data/pg_hba.conf"
        "${as_server[@]}" sh -c "cat '$base/postgresql.conf' >>'$data/postgresql.conf'"
        rm -f "$base/pg_hba.conf" "$base/postgresql.conf"
    fi

    if ! (cd "$base" && "${as_server[@]}" "$bin/pg_ctl" -D "$data" status >/dev/null); then
        (cd "$base" && "${as_server[@]}" "$bin/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null)
    fi

    # The password goes through standard input, never through a command line.
    (cd "$base" && "${as_server[@]}" psql -X -q -v ON_ERROR_STOP=1 -h "$run" -p "$port" \
        -U "$superuser" -d postgres) <<SQL
SELECT 'CREATE ROLE zeltrin LOGIN' WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'zeltrin')
\gexec
ALTER ROLE zeltrin PASSWORD '$password';
SELECT 'CREATE DATABASE zeltrin OWNER zeltrin' WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = 'zeltrin')
\gexec
SQL

    local socket="Provider=PostgreSQL;Data Source=$run;Port=$port;Initial Catalog=zeltrin;User ID=zeltrin;Password=$password"
    local tcp="Provider=PostgreSQL;Data Source=127.0.0.1;Port=$port;Initial Catalog=zeltrin;User ID=zeltrin;Password=$password"

    if ! PGPASSWORD=$password psql -X -q -At -h "$run" -p "$port" -U zeltrin -d zeltrin \
        -c "SELECT to_regclass('branches') IS NOT NULL" | grep -q t; then
        PGPASSWORD=$password psql -X -q -v ON_ERROR_STOP=1 -h "$run" -p "$port" -U zeltrin \
            -d zeltrin -f "$(dirname "${BASH_SOURCE[0]}")/../../sql/postgresql/schema.sql"
    fi

    export ZELTRIN_TEST_POSTGRESQL="$tcp"
    export ZELTRIN_TEST_POSTGRESQL_SOCKET="$socket"
}

zeltrin_postgresql_start
unset -f zeltrin_postgresql_start
