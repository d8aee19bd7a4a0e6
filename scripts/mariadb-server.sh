#!/usr/bin/env bash
# Starts or stops one private MariaDB server instance in a folder of its own,
# for the test environment (scripts/test-env.d/mariadb.sh and galera.sh) and for
# the tests that start a cluster node of their own.
#
#   mariadb-server.sh start BASE [mariadbd options]   BASE/my.cnf must exist
#   mariadb-server.sh stop BASE
#   mariadb-server.sh kill BASE                       SIGKILL, as a crash would
#
# BASE holds my.cnf (written by the caller: port, bind address, engine options),
# data/, run/mysqld.sock, run/mysqld.pid and server.log. A new data folder is
# initialised first; its administrator logs in only through the socket, as the
# user who runs this script. The server runs as "mysql" when started by root
# (mariadbd refuses root). start returns once the server answers on its socket,
# or fails after 180 s with the end of its log.
set -euo pipefail

command=${1:?usage: mariadb-server.sh start|stop|kill BASE [mariadbd options]}
base=${2:?usage: mariadb-server.sh start|stop|kill BASE [mariadbd options]}
shift 2

data=$base/data
run=$base/run
socket=$run/mysqld.sock
pidfile=$run/mysqld.pid
log=$base/server.log

owner=()
[ "$(id -u)" -eq 0 ] && owner=(--user=mysql)

alive() {
    mariadb-admin --no-defaults --socket="$socket" --connect-timeout=2 ping >/dev/null 2>&1
}

server_pid() {
    [ -s "$pidfile" ] && cat "$pidfile"
}

case $command in
start)
    [ -f "$base/my.cnf" ] || { echo "mariadb-server.sh: $base/my.cnf is missing" >&2; exit 1; }
    if alive; then
        exit 0
    fi
    mkdir -p "$run"
    if [ ! -d "$data/mysql" ]; then
        rm -rf "$data"
        mkdir -p "$data"
        [ "$(id -u)" -eq 0 ] && chown mysql: "$data"
        mariadb-install-db --no-defaults --datadir="$data" "${owner[@]}" --skip-test-db \
            --auth-root-authentication-method=socket >"$base/install.log" 2>&1 || {
            cat "$base/install.log" >&2
            exit 1
        }
    fi
    touch "$log"
    [ "$(id -u)" -eq 0 ] && chown mysql: "$data" "$run" "$log"
    rm -f "$socket" "$pidfile"
    # A session of its own: the server outlives the shell that started it.
    setsid mariadbd --defaults-file="$base/my.cnf" "${owner[@]}" --datadir="$data" \
        --socket="$socket" --pid-file="$pidfile" --log-error="$log" "$@" \
        </dev/null >>"$log" 2>&1 &
    for _ in $(seq 1 360); do
        if alive; then
            exit 0
        fi
        sleep 0.5
    done
    echo "mariadb-server.sh: the server in $base did not start; the end of its log:" >&2
    tail -n 30 "$log" >&2
    exit 1
    ;;
stop | kill)
    pid=$(server_pid) || exit 0
    signal=TERM
    [ "$command" = kill ] && signal=KILL
    kill -s "$signal" "$pid" 2>/dev/null || exit 0
    for _ in $(seq 1 240); do
        kill -0 "$pid" 2>/dev/null || exit 0
        sleep 0.25
    done
    echo "mariadb-server.sh: the server in $base (pid $pid) did not stop" >&2
    exit 1
    ;;
*)
    echo "mariadb-server.sh: unknown command $command" >&2
    exit 1
    ;;
esac
