# Starts a second three-node MariaDB Galera cluster, whose nodes the load test's
# fault tests kill and start again while the other tests keep the first one
# (scripts/galera-cluster.sh; its ports are those of galera-node.sh shifted by
# 10). Sourced by scripts/test.sh after the packages are installed.
#
# Exports ZELTRIN_TEST_GALERA_FAULT_1, _2 and _3, and the cluster's folder and
# port shift for galera-node.sh as ZELTRIN_TEST_GALERA_FAULT_BASE and
# ZELTRIN_TEST_GALERA_FAULT_PORT_SHIFT.

# shellcheck source=../galera-cluster.sh
source "$(dirname "${BASH_SOURCE[0]}")/../galera-cluster.sh"
zeltrin_galera_cluster_start "/tmp/zeltrin-galera-fault-$(id -u)" 10 ZELTRIN_TEST_GALERA_FAULT
export ZELTRIN_TEST_GALERA_FAULT_BASE="/tmp/zeltrin-galera-fault-$(id -u)"
export ZELTRIN_TEST_GALERA_FAULT_PORT_SHIFT=10
unset -f zeltrin_galera_cluster_start
