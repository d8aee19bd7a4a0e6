# Starts a hot standby of the PostgreSQL server that postgresql.sh started, for
# the tests of a data source that refuses every change. Sourced by
# scripts/test.sh after postgresql.sh (hence the name).
#
# The standby is a copy of the cluster made with pg_basebackup that streams the
# primary's changes. It listens on 127.0.0.1 and a socket folder of its own; the
# copy holds the primary's roles, so the test role logs in with its password. A
# standby that already runs is reused. The copy starts from a fast checkpoint,
# so it need not wait for the primary's next one.
#
# Exports ZELTRIN_TEST_POSTGRESQL_STANDBY (TCP on loopback, the "zeltrin" database).

zeltrin_postgresql_standby_start() {
    local bin base primary run standby standby_run log port=54329 standby_port=54339 superuser
    local -a as_server=()

    if [ -z "${ZELTRIN_TEST_POSTGRESQL:-}" ]; then
        echo "postgresql_standby.sh: the primary server is not running (postgresql.sh)" >&2
        return 1
    fi
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    base=/tmp/zeltrin-postgresql-$(id -u)
    primary=$base/data
    run=$base/run
    standby=$base/standby
    standby_run=$base/standby-run
    log=$base/standby.log
    if [ "$(id -u)" -eq 0 ]; then
        as_server=(runuser -u postgres --)
        superuser=postgres
    else
        superuser=$(id -un)
    fi

    (
        # Test runs that start at once make one standby.
        flock 9
        cd "$base" || exit 1

        # The server's own account may take a copy through the socket.
        if ! "${as_server[@]}" grep -q "^local replication $superuser peer" "$primary/pg_hba.conf"; then
            "${as_server[@]}" sh -c "echo 'local replication $superuser peer' >>'$primary/pg_hba.conf'"
            "${as_server[@]}" "$bin/pg_ctl" -D "$primary" reload >/dev/null
        fi

        if [ ! -f "$standby/standby.signal" ]; then
            rm -rf "$standby" "$standby_run"
            mkdir -p "$standby" "$standby_run"
            chmod 0700 "$standby"
            touch "$log"
            if [ ${#as_server[@]} -gt 0 ]; then
                chown postgres: "$standby" "$standby_run" "$log"
            fi
            "${as_server[@]}" "$bin/pg_basebackup" -h "$run" -p "$port" -U "$superuser" \
                -D "$standby" -R -X stream -c fast >/dev/null || exit 1
            "${as_server[@]}" sh -c "cat >>'$standby/postgresql.conf'" <<CONF
port = $standby_port
unix_socket_directories = '$standby_run'
hot_standby = on
CONF
        fi

        if ! "${as_server[@]}" "$bin/pg_ctl" -D "$standby" status >/dev/null; then
            # The server must not hold the lock for as long as it runs.
            "${as_server[@]}" "$bin/pg_ctl" -D "$standby" -l "$log" -w -t 120 start >/dev/null 9>&- ||
                exit 1
        fi
    ) 9>"$base/standby.lock" || {
        echo "postgresql_standby.sh: the standby did not start (see $log)" >&2
        return 1
    }

    local password
    password=$(cat "$base/password")
    export ZELTRIN_TEST_POSTGRESQL_STANDBY="Provider=PostgreSQL;Data Source=127.0.0.1;Port=$standby_port;Initial Catalog=zeltrin;User ID=zeltrin;Password=$password"
}

zeltrin_postgresql_standby_start
unset -f zeltrin_postgresql_standby_start
