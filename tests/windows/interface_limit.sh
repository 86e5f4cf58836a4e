#!/usr/bin/env bash
# Runs the InterfaceLimit test of COMMAND (namespace_tests, natively or under
# Wine) in a network namespace of its own whose loopback and one adapter
# carry 20 addresses, then 21: the interface list takes 20 and refuses more.
# Nothing is sent there.
#
#   interface_limit.sh COMMAND...        exit 77: skipped (not root)
set -uo pipefail
if [[ $(id -u) -ne 0 ]] || ! command -v ip >/dev/null; then
  echo "skipped: network namespaces need root and iproute2"
  exit 77
fi
ns="tvwl$$"
ip netns add "$ns" || { echo "skipped: ip netns add fails here"; exit 77; }
trap 'ip netns delete "$ns" 2>/dev/null' EXIT
ip -n "$ns" link set lo up
ip -n "$ns" link add a0 type veth peer name b0
ip -n "$ns" link set a0 up
ip -n "$ns" link set b0 up
for i in $(seq 1 19); do ip -n "$ns" addr add "10.202.0.$i/24" dev a0; done

out=$(mktemp)
trap 'ip netns delete "$ns" 2>/dev/null; rm -f "$out"' EXIT
rc=0
TOLVEX_NS_INTERFACES=20 ip netns exec "$ns" "$@" --gtest_filter='InterfaceLimit.*' >>"$out" 2>&1 || rc=1
ip -n "$ns" addr add 10.202.0.20/24 dev a0
TOLVEX_NS_INTERFACES=21 ip netns exec "$ns" "$@" --gtest_filter='InterfaceLimit.*' >>"$out" 2>&1 || rc=1
cat "$out"
if ((rc == 0)) && (($(grep -c "^\[       OK \] InterfaceLimit" "$out") == 2)); then
  echo "interface limit: 20 interfaces taken, 21 refused"
  exit 0
fi
echo "interface limit: FAILED"
exit 1
