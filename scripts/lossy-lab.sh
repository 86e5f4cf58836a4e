#!/usr/bin/env bash
# The library over a lossy, slow link: a "PC" network namespace and a "board"
# namespace joined by a VDE hub (vde_switch, tap lab0 in the PC) and a
# wirefilter that delays every frame with jitter in both directions (tap lab1
# in the board namespace); nftables drops a share of the packets where they
# arrive, in each namespace, so in each direction. Static neighbour entries on both sides, so no ARP crosses
# the link. The board namespace runs tolvex-sim (board, pin service,
# discovery, setup service); the PC runs one lossy_client per export family,
# all at once, each with the library's real 5000 ms limit.
#
#   scripts/lossy-lab.sh [--short] [--case LOSS:DELAY:JITTER]... [--calls N]
#                        [--seconds S] [--client PATH] [--sim PATH]
#
# Without --case the four cases of docs/measurements.md's table run: 1% loss, 10% loss,
# 50 +- 20 ms, 10% loss with 200 +- 100 ms. --short runs one brief case (5%
# loss, 20 +- 10 ms, 20 calls per family), as the test command does.
# --calls: calls per family and case (default 200); --seconds: no new call
# after that long (default 600 per family and case). Without --client/--sim
# they are built first (preset linux).
#
# Prints one table; everything is removed on exit, also after a failure or
# Ctrl-C. Exit 0 when every call ended with a documented code, the library
# Ready, nothing left open and no call longer than its waits allow; 1 when a
# check failed; 77 when the lab cannot be built here (not root, no tools).
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=lib/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/netns.sh"
# shellcheck source=lib/simulator.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/simulator.sh"

cases=()
calls=200
seconds=600
client=""
sim=""
while (($#)); do
  case $1 in
    --short) cases=(5:20:10); calls=20; seconds=30 ;;
    --case) cases+=("$2"); shift ;;
    --calls) calls=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --client) client=$2; shift ;;
    --sim) sim=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
((${#cases[@]})) || cases=(1:0:0 10:0:0 0:50:20 10:200:100)

skip() { echo "skipped: $*"; exit 77; }
obstacle=$(namespace_obstacle)
[[ -z $obstacle ]] || skip "$obstacle"
for tool in ip nft vde_switch wirefilter; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (packages iproute2, nftables, vde2)"
done
[[ -c /dev/net/tun ]] || skip "/dev/net/tun is missing"
probe=tvlossy$$-probe
add_namespace "$probe" 2>/dev/null || { remove_namespaces; skip "ip netns add fails here"; }
if ! ip netns exec "$probe" nft add table inet probe 2>/dev/null; then
  remove_namespaces
  skip "nftables does not work in a network namespace here (no nf_tables in the kernel?)"
fi
remove_namespaces

if [[ -z $client || -z $sim ]]; then
  build_preset linux lossy_client tolvex-sim >/dev/null
  client=$tolvex_root/build/linux/tests/lossy/lossy_client
  sim=$tolvex_root/build/linux/sim/tolvex-sim
fi

# Module MAC = the board side's adapter, so that the neighbour entry of
# address assignment reaches it.
pc_mac=02:00:00:aa:00:01
board_mac=02:10:20:30:40:01
mac_text=02-10-20-30-40-01
net=10.203.1
work=$(mktemp -d /tmp/tolvex-lossy.XXXXXX)
pc_ns=tvlossy$$-pc
board_ns=tvlossy$$-board
client_pids=()   # the clients of the case that runs

remove_lab() {
  local pid file
  stop_jobs "${client_pids[@]}"
  for pid in "${client_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  client_pids=()
  stop_simulators
  for file in "$work"/wirefilter.pid "$work"/switch.pid; do
    if [[ -s $file ]]; then kill "$(cat "$file")" 2>/dev/null || true; fi
    rm -f "$file"
  done
  remove_namespaces
}
trap 'remove_lab; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

wait_for_link() {  # wait_for_link NAMESPACE DEVICE
  for _ in $(seq 1 100); do
    ip -n "$1" link show "$2" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "the tap device $2 did not appear in $1" >&2
  return 1
}

# start_sim NAME READY-PATTERN ARGS...: one simulator in the board namespace.
start_sim() {
  local name=$1 ready=$2
  shift 2
  start_simulator "$work/$name.out" "$ready" ip netns exec "$board_ns" "$sim" "$@" --log "$work/$name.log"
}

build_lab() {  # build_lab LOSS DELAY JITTER
  local loss=$1 delay=$2 jitter=$3 host
  add_namespace "$pc_ns"
  add_namespace "$board_ns"
  # The switch's control folder must not exist yet: a new one for every case.
  rm -rf "$work/switch"
  ip netns exec "$pc_ns" vde_switch --daemon --hub --tap lab0 --sock "$work/switch" \
    --pidfile "$work/switch.pid" </dev/null >"$work/switch.err" 2>&1 || { cat "$work/switch.err" >&2; return 1; }
  wait_for_link "$pc_ns" lab0
  local filter=()
  ((delay > 0)) && filter=(-d "$delay+$jitter")
  ip netns exec "$board_ns" wirefilter --daemon --pidfile "$work/wirefilter.pid" \
    -v "$work/switch:tap://lab1" "${filter[@]}" </dev/null >"$work/wirefilter.err" 2>&1 ||
    { cat "$work/wirefilter.err" >&2; return 1; }
  wait_for_link "$board_ns" lab1

  ip -n "$pc_ns" link set lab0 address "$pc_mac"
  ip -n "$board_ns" link set lab1 address "$board_mac"
  add_addresses "$pc_ns" lab0 "$net.1/24"
  add_addresses "$board_ns" lab1 "$net".{2,3,4,5,50}/24
  ip -n "$pc_ns" link set lab0 up
  ip -n "$board_ns" link set lab1 up
  for host in 2 3 4 5 50; do
    ip -n "$pc_ns" neigh replace "$net.$host" lladdr "$board_mac" dev lab0 nud permanent
  done
  ip -n "$board_ns" neigh replace "$net.1" lladdr "$pc_mac" dev lab1 nud permanent

  # Dropped where a packet arrives, in each direction: a packet dropped on
  # its way out would fail its send at once (EPERM), which a lossy link never does.
  if ((loss > 0)); then
    local ns dev
    for ns in "$pc_ns:lab0" "$board_ns:lab1"; do
      dev=${ns#*:}
      ip netns exec "${ns%%:*}" nft -f - <<EOF
table inet tolvex_lossy {
  chain in { type filter hook prerouting priority -300; policy accept; iifname "$dev" numgen random mod 100 < $loss drop; }
}
EOF
    done
  fi

  start_sim text "^board " --address "$net.2"
  start_sim board "^board " --address "$net.3"
  start_sim pins "^module-pins " --address "$net.4" --no-board --module --discovery-port 30711 \
    --pins-value 85 --pins-status 7
  start_sim discovery "^module-pins " --address "$net.5" --no-board --module --module-mac "$mac_text" \
    --module-discovery-address 0.0.0.0 --setup-port 9912
  start_sim setup "^module-pins " --address "$net.50" --no-board --module --module-mac "$mac_text" \
    --discovery-port 30712
}

# family|target
families=(
  "text send|$net.2" "text query|$net.2" "text block|$net.2"
  "digital I/O|$net.3" "firmware|$net.3" "AD reading|$net.3" "DA setting|$net.3"
  "pins|$net.4" "discovery|$net.5" "address assignment|$net.50"
)

failed=0
rows=()
problems=()
for case_spec in "${cases[@]}"; do
  IFS=: read -r loss delay jitter <<<"$case_spec"
  if ((delay > 0)); then label="$loss% loss, $delay ± $jitter ms"; else label="$loss% loss"; fi
  ((loss == 0 && delay > 0)) && label="$delay ± $jitter ms"
  echo "== $label: $calls calls per family, at most $seconds s" >&2
  build_lab "$loss" "$delay" "$jitter"
  client_pids=()
  i=0
  for entry in "${families[@]}"; do
    family=${entry%%|*}
    target=${entry#*|}
    ip netns exec "$pc_ns" timeout $((seconds + 120)) "$client" --family "$family" --address "$target" \
      --mac "$mac_text" --calls "$calls" --seconds "$seconds" >"$work/row$i.out" 2>"$work/row$i.err" &
    client_pids+=($!)
    i=$((i + 1))
  done
  i=0
  for pid in "${client_pids[@]}"; do
    rc=0
    wait "$pid" || rc=$?
    if ((rc != 0)) || [[ ! -s $work/row$i.out ]]; then
      failed=1
      problems+=("$label, ${families[$i]%%|*}: exit $rc $(cat "$work/row$i.err" 2>/dev/null) $(cut -f9 "$work/row$i.out" 2>/dev/null)")
    fi
    if [[ -s $work/row$i.out ]]; then
      IFS=$'\t' read -r family n ok median p99 max _ failures _ <"$work/row$i.out"
      rows+=("| $label | $family | $n | $(awk -v ok="$ok" -v n="$n" 'BEGIN { printf "%.1f %%", n ? 100 * ok / n : 0 }') | $median | $p99 | $max | ${failures//,/, } |")
      if [[ $family == "address assignment" ]]; then
        # The module logs a setup when its connection has ended; the last
        # FIN may still be on its way (or lost and resent).
        for _ in $(seq 1 100); do
          complete=$(grep -c "setup complete" "$work/setup.log" || true)
          ((complete >= ok)) && break
          sleep 0.2
        done
        if ((complete < ok)); then
          failed=1
          problems+=("$label, address assignment: $ok successes but only $complete complete setups reached the module")
        fi
      fi
    fi
    i=$((i + 1))
  done
  client_pids=()  # all waited for
  remove_lab
done

echo
echo "| Case | Family | Calls | Success | Median (ms) | p99 (ms) | Max (ms) | Failures (code: count) |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
if ((${#problems[@]})); then
  echo
  printf 'PROBLEM: %s\n' "${problems[@]}"
fi
exit $failed
