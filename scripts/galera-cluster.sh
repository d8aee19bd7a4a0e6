# Starts a three-node MariaDB Galera test cluster (scripts/galera-node.sh) and
# hands the connection string of each node to the tests. Sourced by the
# scripts of scripts/test-env.d/, which call
#
#   zeltrin_galera_cluster_start FOLDER PORT_SHIFT VARIABLE
#
# for the cluster in FOLDER with its ports shifted by PORT_SHIFT, exporting
# VARIABLE_1, VARIABLE_2 and VARIABLE_3 (TCP on loopback, one node each, the
# same database).
#
# Nodes that already run are reused; missing ones join them. With none running,
# node 1 starts a new cluster. The test user "zeltrin" has a password of its own,
# made once at random and kept beside the cluster (mode 0600), never on a
# command line.

zeltrin_galera_cluster_start() {
    local cluster=$1 shift_by=$2 variable=$3
    local scripts password node running=0 state
    scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    export ZELTRIN_GALERA_BASE=$cluster ZELTRIN_GALERA_PORT_SHIFT=$shift_by

    mkdir -p "$cluster"
    if [ "$(stat -c %u "$cluster")" != "$(id -u)" ]; then
        echo "galera-cluster.sh: $cluster belongs to someone else" >&2
        unset ZELTRIN_GALERA_BASE ZELTRIN_GALERA_PORT_SHIFT
        return 1
    fi
    chmod 0755 "$cluster"
    if [ ! -s "$cluster/password" ]; then
        (umask 077 && head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c 1-24 >"$cluster/password")
    fi
    password=$(cat "$cluster/password")

    for node in 1 2 3; do
        if mariadb-admin --no-defaults --socket="$cluster/node$node/run/mysqld.sock" \
            --connect-timeout=2 ping >/dev/null 2>&1; then
            running=$((running + 1))
        fi
    done
    local started=0
    for node in 1 2 3; do
        if [ "$running" -eq 0 ] && [ "$node" -eq 1 ]; then
            "$scripts/galera-node.sh" start 1 --wsrep-new-cluster || break
        else
            "$scripts/galera-node.sh" start "$node" || break
        fi
        started=$((started + 1))
    done
    unset ZELTRIN_GALERA_BASE ZELTRIN_GALERA_PORT_SHIFT
    [ "$started" -eq 3 ] || return 1

    local admin=(mariadb --no-defaults --socket="$cluster/node1/run/mysqld.sock" -u "$(id -un)")
    for node in 1 2 3; do
        for _ in $(seq 1 240); do
            state=$(mariadb --no-defaults --socket="$cluster/node$node/run/mysqld.sock" -u "$(id -un)" \
                -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f 2)
            [ "$state" = Synced ] && break
            sleep 0.5
        done
        if [ "$state" != Synced ]; then
            echo "galera-cluster.sh: node $node of $cluster is not synced (${state:-not answering})" >&2
            return 1
        fi
    done

    # Users and databases are replicated from node 1 to the others.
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

    for node in 1 2 3; do
        export "${variable}_$node=Provider=MariaDB;Data Source=127.0.0.1;Port=$((33170 + shift_by + node));Initial Catalog=zeltrin;User ID=zeltrin;Password=$password"
    done
}
