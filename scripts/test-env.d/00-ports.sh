# Keeps the kernel from handing the test servers' fixed ports to outgoing
# connections as their local ends. The ports lie in the ephemeral range, and a
# server the tests start later (a Galera node that joins, one killed and
# started again) binds its port while hundreds of test connections come and
# go: any of them may hold it then. Sourced by scripts/test.sh first.

zeltrin_reserve_ports() {
    local file=/proc/sys/net/ipv4/ip_local_reserved_ports
    # MariaDB and the Galera nodes (SQL, group, IST, SST); PostgreSQL and its
    # standby; the private PostgreSQL clusters of the fault tests.
    local wanted=33060-33499,54320-54449 now
    if [ ! -w "$file" ]; then
        echo "00-ports.sh: the test servers' ports stay unreserved (that needs root);" \
            "a server started during the tests may find its port taken" >&2
        return 0
    fi
    now=$(cat "$file")
    echo "${now:+$now,}$wanted" >"$file"
}

zeltrin_reserve_ports
unset -f zeltrin_reserve_ports
