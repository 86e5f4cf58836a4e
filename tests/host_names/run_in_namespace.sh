#!/usr/bin/env bash
# Runs a test binary inside a network namespace of its own: loopback only,
# a hosts file naming BEEF.CAFE, and a resolver that points at the
# namespace's own loopback (nothing leaves it). Skips when not root.
set -u
# shellcheck source=../../scripts/lib/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/netns.sh"
binary=$1
obstacle=$(namespace_obstacle)
if [ -n "$obstacle" ]; then
  echo "SKIP: $obstacle"
  exec "$binary"  # the tests skip themselves without the namespace
fi
ns="tvx-hosts-$$"
trap remove_namespaces EXIT
trap 'exit 130' INT TERM
add_namespace "$ns" || exit 1
# ip netns exec binds these over /etc/hosts and /etc/resolv.conf.
mkdir -p "/etc/netns/$ns"
echo "127.0.0.1 BEEF.CAFE" > "/etc/netns/$ns/hosts"
echo "nameserver 127.0.0.1" > "/etc/netns/$ns/resolv.conf"
TOLVEX_HOSTS_NAMESPACE=1 ip netns exec "$ns" "$binary"
