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

# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=lib/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/netns.sh"
# shellcheck source=lib/simulator.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/simulator.sh"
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

obstacle="$(namespace_obstacle)"
if [[ -n "$obstacle" ]]; then
    echo "netns-run: skipped: $obstacle" >&2
    exit 77
fi
[[ -x "$sim" ]] || { echo "netns-run: no simulator at $sim (build it first: cmake --build --preset linux)" >&2; exit 2; }

base="tvxs$$"
pc="$base-pc"
work="$(mktemp -d)"
[[ -n "$log_dir" ]] || log_dir="$work"
mkdir -p "$log_dir"
remove_lab_on_exit "$work"

namespace() {
    if ! add_namespace "$1" 2>"$work/error"; then
        echo "netns-run: skipped: ip netns add fails here: $(cat "$work/error")" >&2
        exit 77
    fi
}

namespace "$pc"
for k in $(seq 1 "$networks"); do
    net="$base-net$k"
    namespace "$net"
    module_addresses=("10.201.$k.2/24")
    for extra in ${extra_addresses[$k]:-}; do module_addresses+=("$extra/24"); done
    add_veth_pair "$pc" "pc$k" "$net" eth0 "02:10:20:30:40:0$k"
    add_addresses "$pc" "pc$k" "10.201.$k.1/24"
    add_addresses "$net" eth0 "${module_addresses[@]}"

    # Ready once the module's last service, the pin service, listens.
    # shellcheck disable=SC2086  # the extra options are split on purpose
    if ! start_simulator --errors "$log_dir/net$k.log" "$work/net$k.out" '^module-pins ' \
        ip netns exec "$net" "$sim" --no-board --module --module-address 0.0.0.0 \
        --module-discovery-address 0.0.0.0 --module-mac "02-10-20-30-40-0$k" ${sim_args[$k]:-}; then
        echo "netns-run: the simulator of network $k did not start" >&2
        exit 1
    fi
done

status=0
TOLVEX_NETNS_PC="$pc" TOLVEX_NETNS_LOGS="$log_dir" ip netns exec "$pc" "$@" || status=$?
exit "$status"
