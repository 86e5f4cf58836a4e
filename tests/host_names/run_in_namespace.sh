#!/usr/bin/env bash
# Runs a test binary inside a network namespace of its own: loopback only,
# a hosts file naming BEEF.CAFE, and a resolver that points at the
# namespace's own loopback (nothing leaves it). Skips when not root.
set -u
binary=$1
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
  echo "SKIP: network namespaces need root and iproute2"
  exec "$binary"  # the tests skip themselves without the namespace
fi
ns="tvx-hosts-$$"
cleanup() {
  ip netns del "$ns" 2>/dev/null
  rm -rf "/etc/netns/$ns"
}
trap cleanup EXIT INT TERM
mkdir -p "/etc/netns/$ns"
echo "127.0.0.1 BEEF.CAFE" > "/etc/netns/$ns/hosts"
echo "nameserver 127.0.0.1" > "/etc/netns/$ns/resolv.conf"
ip netns add "$ns" || exit 1
ip netns exec "$ns" ip link set lo up || exit 1
TOLVEX_HOSTS_NAMESPACE=1 ip netns exec "$ns" "$binary"
