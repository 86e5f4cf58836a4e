#!/usr/bin/env bash
# Runs the InterfaceLimit test of COMMAND (namespace_tests, natively or under
# Wine) in a network namespace of its own whose loopback and one adapter
# carry 20 addresses, then 21: the interface list takes 20 and refuses more.
# Nothing is sent there.
#
#   interface_limit.sh COMMAND...        exit 77: skipped (not root)
set -uo pipefail
# shellcheck source=../../scripts/lib/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/netns.sh"
obstacle=$(namespace_obstacle)
if [[ -n $obstacle ]]; then
  echo "skipped: $obstacle"
  exit 77
fi
ns="tvwl$$"
out=$(mktemp)
remove_lab_on_exit "$out"
add_namespace "$ns" || { echo "skipped: ip netns add fails here"; exit 77; }
add_veth_pair "$ns" a0 "$ns" b0 || exit 1
add_addresses "$ns" a0 10.202.0.{1..19}/24 || exit 1

rc=0
TOLVEX_NS_INTERFACES=20 ip netns exec "$ns" "$@" --gtest_filter='InterfaceLimit.*' >>"$out" 2>&1 || rc=1
add_addresses "$ns" a0 10.202.0.20/24 || exit 1
TOLVEX_NS_INTERFACES=21 ip netns exec "$ns" "$@" --gtest_filter='InterfaceLimit.*' >>"$out" 2>&1 || rc=1
cat "$out"
if ((rc == 0)) && (($(grep -c "^\[       OK \] InterfaceLimit" "$out") == 2)); then
  echo "interface limit: 20 interfaces taken, 21 refused"
  exit 0
fi
echo "interface limit: FAILED"
exit 1
