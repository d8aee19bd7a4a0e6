#!/usr/bin/env bash
# Starts, stops or kills node N of the private three-node Galera test cluster
# (scripts/test-env.d/galera.sh starts nodes 1 to 3; a test may start a node 4
# of its own, which joins the same cluster and takes its state by rsync).
#
#   galera-node.sh start N [--wsrep-new-cluster]
#   galera-node.sh stop N | kill N | remove N      remove: stops it and deletes its folder
#
# Every node listens on loopback only, on ports of its own:
#   SQL 33170+N   group communication 33270+N   IST 33370+N   SST (rsync) 33470+N
# with small buffer pools and a small write-set cache, and short failure
# detection, so that a killed node leaves the cluster within seconds.
#
# Another cluster beside it (the fault tests kill and restart its nodes) lives in
# the folder ZELTRIN_GALERA_BASE (default /tmp/zeltrin-galera-UID) with every
# port shifted by ZELTRIN_GALERA_PORT_SHIFT (default 0; 10 keeps clear of nodes 1
# to 9 of the default cluster) and a cluster name of its own.
set -euo pipefail

command=${1:?usage: galera-node.sh start|stop|kill|remove N}
node=${2:?usage: galera-node.sh start|stop|kill|remove N}
shift 2
case $node in [1-9]) ;; *) echo "galera-node.sh: node $node is not 1 to 9" >&2; exit 1 ;; esac

scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cluster=${ZELTRIN_GALERA_BASE:-/tmp/zeltrin-galera-$(id -u)}
shift_by=${ZELTRIN_GALERA_PORT_SHIFT:-0}
case $shift_by in [0-9] | [1-9][0-9]) ;; *) echo "galera-node.sh: port shift $shift_by is not 0 to 99" >&2; exit 1 ;; esac
base=$cluster/node$node
name=zeltrin
[ "$shift_by" -ne 0 ] && name=zeltrin-$shift_by

sql_port=$((33170 + shift_by + node))
group_port=$((33270 + shift_by + node))
ist_port=$((33370 + shift_by + node))
sst_port=$((33470 + shift_by + node))
members=gcomm://127.0.0.1:$((33271 + shift_by)),127.0.0.1:$((33272 + shift_by)),127.0.0.1:$((33273 + shift_by))

case $command in
start)
    mkdir -p "$base"
    cat >"$base/my.cnf" <<CONF
[mariadbd]
port = $sql_port
bind-address = 127.0.0.1
skip-name-resolve
default-storage-engine = InnoDB
character-set-server = utf8mb4
collation-server = utf8mb4_unicode_ci
innodb-buffer-pool-size = 32M
innodb-log-file-size = 16M
max-connections = 200
binlog-format = ROW
innodb-autoinc-lock-mode = 2
wsrep-on = ON
wsrep-provider = /usr/lib/galera/libgalera_smm.so
wsrep-cluster-name = $name
wsrep-cluster-address = $members
wsrep-node-name = node$node
wsrep-node-address = 127.0.0.1:$group_port
wsrep-sst-method = rsync
wsrep-sst-receive-address = 127.0.0.1:$sst_port
wsrep-provider-options = "gmcast.listen_addr=tcp://127.0.0.1:$group_port;ist.recv_addr=127.0.0.1:$ist_port;gcache.size=32M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT5S;evs.inactive_check_period=PT0.5S;evs.keepalive_period=PT0.5S;evs.install_timeout=PT5S"
CONF
    # A cluster started again from nothing running: the first node's state is
    # the cluster's, even after a crash (this cluster holds test data only).
    if [ "${1:-}" = --wsrep-new-cluster ] && [ -f "$base/data/grastate.dat" ]; then
        sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$base/data/grastate.dat"
    fi
    # A node that crashed does not know how far it got (seqno -1, as while it
    # runs), asks for a whole state transfer and may get one. InnoDB knows: with
    # the position it recovers the node takes only what it missed, by
    # incremental transfer.
    position=()
    if ! mariadb-admin --no-defaults --socket="$base/run/mysqld.sock" --connect-timeout=2 ping \
        >/dev/null 2>&1 && [ -f "$base/data/grastate.dat" ] &&
        grep -q '^seqno: *-1' "$base/data/grastate.dat"; then
        recovery=$base/run/recovery.log
        mkdir -p "$base/run"
        rm -f "$recovery"
        touch "$recovery"
        owner=()
        if [ "$(id -u)" -eq 0 ]; then
            owner=(--user=mysql)
            chown mysql: "$base/run" "$recovery"
        fi
        mariadbd --defaults-file="$base/my.cnf" "${owner[@]}" --datadir="$base/data" \
            --socket="$base/run/recovery.sock" --log-error="$recovery" --wsrep-recover \
            </dev/null >/dev/null 2>&1 || true
        recovered=$(sed -n 's/.*WSREP: Recovered position: *//p' "$recovery" | tail -n 1)
        [ -n "$recovered" ] && position=(--wsrep-start-position="$recovered")
    fi
    exec "$scripts/mariadb-server.sh" start "$base" "${position[@]}" "$@"
    ;;
stop | kill)
    exec "$scripts/mariadb-server.sh" "$command" "$base"
    ;;
remove)
    "$scripts/mariadb-server.sh" kill "$base"
    rm -rf "$base"
    ;;
*)
    echo "galera-node.sh: unknown command $command" >&2
    exit 1
    ;;
esac
