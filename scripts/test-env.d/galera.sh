# Starts the three-node MariaDB Galera cluster the cluster tests run against
# (scripts/galera-cluster.sh) and hands the connection string of each node to
# them. Sourced by scripts/test.sh after the packages are installed.
#
# Exports ZELTRIN_TEST_GALERA_1, ZELTRIN_TEST_GALERA_2 and ZELTRIN_TEST_GALERA_3
# (TCP on loopback, one node each, the same database).

# shellcheck source=../galera-cluster.sh
source "$(dirname "${BASH_SOURCE[0]}")/../galera-cluster.sh"
zeltrin_galera_cluster_start "/tmp/zeltrin-galera-$(id -u)" 0 ZELTRIN_TEST_GALERA
unset -f zeltrin_galera_cluster_start
