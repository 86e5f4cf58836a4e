#!/usr/bin/env bash
# demo_search_test.sh SOURCE_DIR BUILD_DIR: runs "scripts/demo.sh --check" on a
# stand-in for the user's machine, a network namespace with loopback and one
# adapter on a network of its own (192.168.77.5/24, like a home network), and
# passes when the demo took the namespace way, the panel's search found the
# simulated module's address and read the board there, and no packet left
# meanwhile: the tx_packets counters of every interface of the stand-in
# machine and of the real machine's own interfaces stay as they were (the
# real machine's loopback excepted: other tests use it all along). Exit 77
# (skipped) when not root.
set -euo pipefail
source_dir=$1
build_dir=$2
if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: network namespaces need root (CI runs as root)"
    exit 77
fi
if ! unshare -n true 2>/dev/null; then
    echo "skipped: no network namespaces here"
    exit 77
fi

counters() {  # counters --all | --own: "name tx_packets" of each interface (--own: but lo)
    local i
    for i in /sys/class/net/*; do
        [[ $1 == --all || $(basename "$i") != lo ]] || continue
        echo "$(basename "$i") $(cat "$i/statistics/tx_packets")"
    done
}
export -f counters
machine_before=$(counters --own)

status=0
unshare -n -m bash -s "$source_dir" "$build_dir" <<'MACHINE' || status=$?
set -euo pipefail
source_dir=$1
build_dir=$2
# This namespace's own view of its interfaces.
mount --make-rprivate /
mount -t sysfs sysfs /sys
ip link set lo up
# No IPv6: its address set-up sends packets of its own on a new adapter.
echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6
ip link add home0 type veth peer name home1
ip addr add 192.168.77.5/24 dev home0
ip link set home0 up
ip link set home1 up

# Whatever the new adapter still sends on its own comes before the count:
# wait until its counter has stood still for a second.
before=""
for _ in $(seq 1 20); do
    now=$(counters --all)
    [[ "$now" == "$before" ]] && break
    before=$now
    sleep 0.5
done

# The demo names its namespaces after its process id; other demos and tests
# may have namespaces of their own in the shared /run/netns at the same time.
status=0
demo_out=$(mktemp)
bash "$source_dir/scripts/demo.sh" --check --built "$build_dir" >"$demo_out" 2>&1 &
demo_pid=$!
wait "$demo_pid" || status=$?
output=$(cat "$demo_out")
rm -f "$demo_out"
after=$(counters --all)
echo "$output"
echo "stand-in machine before: $(echo "$before" | tr '\n' ' ')"
echo "stand-in machine after:  $(echo "$after" | tr '\n' ' ')"
ip netns list 2>/dev/null | grep -q "^tvdemo$demo_pid-" && { echo "FAILED: the demo left a namespace behind"; exit 1; }
grep -q "The search by MAC address is simulated" <<<"$output" || { echo "FAILED: the demo did not take the namespace way"; exit 1; }
(( status == 0 )) || { echo "FAILED: the check ended with $status"; exit 1; }
grep -q "demo check: address box after the search: 10.203.0.2" <<<"$output" || { echo "FAILED: no address found"; exit 1; }
[[ "$before" == "$after" ]] || { echo "FAILED: an interface of the stand-in machine sent packets"; exit 1; }
echo "the search found 10.203.0.2 and the stand-in machine's interfaces sent nothing"
MACHINE
machine_after=$(counters --own)
echo "this machine before: $(echo "$machine_before" | tr '\n' ' ')"
echo "this machine after:  $(echo "$machine_after" | tr '\n' ' ')"
(( status == 0 )) || exit "$status"
[[ "$machine_before" == "$machine_after" ]] || { echo "FAILED: an interface of this machine sent packets"; exit 1; }
echo "passed"
