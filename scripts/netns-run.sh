#!/usr/bin/env bash
# Runs a command in a "PC" network namespace that is joined by veth pairs to
# one namespace per simulated network, with tolvex-sim playing a network
# module in each; removes everything afterwards, also after a failure.
#
#   scripts/netns-run.sh [options] -- COMMAND [ARGS...]
#     --networks N         number of networks (default 1). Network K is
#                          10.201.K.0/24: the PC has 10.201.K.1 on pcK, the
#                          module side 10.201.K.2 on eth0, MAC 02:10:20:30:40:0K
#     --sim PATH           the tolvex-sim program (default: that of build/panel,
#                          made by test-all.sh, or else of build/linux)
#     --sim-args K ARGS    more simulator options for network K (split at blanks)
#     --address K ADDR     one more address on network K's module side
#     --log-dir DIR        keep the simulator logs there (DIR/netK.log)
#
# COMMAND runs with TOLVEX_NETNS_PC (the PC namespace) and TOLVEX_NETNS_LOGS
# (folder of the simulator logs) set; its exit status is the script's.
# Exit 77 means skipped: not root, or no network namespaces on this machine.
# These addresses exist only inside the namespaces; nothing is sent from the
# machine's own namespace.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
networks=1
sim="$tolvex_root/build/panel/sim/tolvex-sim"
[[ -x "$sim" ]] || sim="$tolvex_root/build/linux/sim/tolvex-sim"
log_dir=""
declare -A sim_args=()
declare -A extra_addresses=()

while [[ $# -gt 0 ]]; do
    case "$1" in
        --networks) networks="$2"; shift 2 ;;
        --sim) sim="$2"; shift 2 ;;
        --sim-args) sim_args[$2]="${sim_args[$2]:-} $3"; shift 3 ;;
        --address) extra_addresses[$2]="${extra_addresses[$2]:-} $3"; shift 3 ;;
        --log-dir) log_dir="$2"; shift 2 ;;
        --) shift; break ;;
        *) echo "netns-run: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ $# -gt 0 ]] || { echo "netns-run: no command given" >&2; exit 2; }
[[ "$networks" =~ ^[1-9]$ ]] || { echo "netns-run: --networks takes 1 to 9" >&2; exit 2; }

if [[ $(id -u) -ne 0 ]]; then
    echo "netns-run: skipped: network namespaces need root (CI runs as root)" >&2
    exit 77
fi
if ! command -v ip >/dev/null; then
    echo "netns-run: skipped: the ip tool (iproute2) is not installed" >&2
    exit 77
fi
[[ -x "$sim" ]] || { echo "netns-run: no simulator at $sim (build it first: cmake --build --preset linux)" >&2; exit 2; }

base="tvxs$$"
pc="$base-pc"
work="$(mktemp -d)"
[[ -n "$log_dir" ]] || log_dir="$work"
mkdir -p "$log_dir"
created=()
sim_pids=()

cleanup() {
    local pid name
    stop_jobs "${sim_pids[@]}"
    for pid in "${sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for name in "${created[@]}"; do ip netns delete "$name" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

add_namespace() {
    if ! ip netns add "$1" 2>"$work/error"; then
        echo "netns-run: skipped: ip netns add fails here: $(cat "$work/error")" >&2
        exit 77
    fi
    created+=("$1")
    ip -n "$1" link set lo up
}

add_namespace "$pc"
for k in $(seq 1 "$networks"); do
    net="$base-net$k"
    add_namespace "$net"
    # Made inside the PC namespace, the peer moved straight on.
    ip -n "$pc" link add "pc$k" type veth peer name eth0 netns "$net"
    ip -n "$net" link set eth0 address "02:10:20:30:40:0$k"
    ip -n "$pc" addr add "10.201.$k.1/24" dev "pc$k"
    ip -n "$net" addr add "10.201.$k.2/24" dev eth0
    for extra in ${extra_addresses[$k]:-}; do ip -n "$net" addr add "$extra/24" dev eth0; done
    ip -n "$pc" link set "pc$k" up
    ip -n "$net" link set eth0 up

    # shellcheck disable=SC2086  # the extra options are split on purpose
    ip netns exec "$net" "$sim" --no-board --module --module-address 0.0.0.0 \
        --module-discovery-address 0.0.0.0 --module-mac "02-10-20-30-40-0$k" ${sim_args[$k]:-} \
        >"$work/net$k.out" 2>"$log_dir/net$k.log" &
    sim_pids+=($!)
done

# Each simulator prints one line per service once it listens.
for k in $(seq 1 "$networks"); do
    if ! wait_for_line "$work/net$k.out" '^module-pins ' "${sim_pids[$((k - 1))]}"; then
        echo "netns-run: the simulator of network $k did not start:" >&2
        cat "$log_dir/net$k.log" >&2
        exit 1
    fi
done

status=0
TOLVEX_NETNS_PC="$pc" TOLVEX_NETNS_LOGS="$log_dir" ip netns exec "$pc" "$@" || status=$?
exit "$status"
