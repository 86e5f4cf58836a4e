#!/usr/bin/env bash
# Builds the library, the board simulator and the test panel, starts the
# simulator and opens the panel on it; stops the simulator when the panel is
# closed. Needs a desktop session (X11 or Wayland).
#
#   bash scripts/demo.sh [--address 127.x.y.z | --loopback] [--port N] [--check] [--built DIR]
#
# As root, the panel and the simulator run in network namespaces of the
# demo's own, joined by a veth pair (the panel at 10.203.0.1, the board at
# 10.203.0.2), and the simulator also plays the board's network module, so
# the search by MAC address (02-10-20-30-40-01) finds the board and nothing
# reaches your networks. Otherwise (not root, --address or --loopback) the
# simulator listens on loopback (default 127.0.0.1) and the search is not
# simulated. Input ports 2 and 3 hold 0x5A and 0xA5; every button of the port
# area and the console gets an answer. Port: the board's own 10001 by default.
# --check runs the scripted check of the search instead of the panel (no
# desktop needed); --built DIR takes the programs already built in DIR.
set -euo pipefail

# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=lib/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/netns.sh"
# shellcheck source=lib/simulator.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/simulator.sh"
address=""
port=10001
loopback=0
check=0
built=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --address) address="$2"; loopback=1; shift 2 ;;
        --port) port="$2"; shift 2 ;;
        --loopback) loopback=1; shift ;;
        --check) check=1; shift ;;
        --built) built="$2"; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) echo "demo: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n "$address" ]] || address=127.0.0.1
if [[ ! "$address" =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "demo: the simulator listens on loopback only (127.x.y.z), not on $address" >&2
    exit 2
fi
if [[ ! "$port" =~ ^[0-9]+$ ]] || (( port < 1 || port > 65535 )); then
    echo "demo: --port takes 1 to 65535" >&2
    exit 2
fi
if (( ! check )) && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "demo: no desktop session (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "      Run it from a terminal of your desktop, or see scripts/panel-screenshot.sh." >&2
    exit 1
fi

# Why the panel cannot run in a network namespace here, or nothing. The
# panel there still shows on your desktop: a Wayland socket or the X server's
# socket in /tmp/.X11-unix is a path, reachable from any network namespace
# (the abstract X socket is not, and a display over TCP is not).
demo_obstacle() {
    if (( loopback )); then echo "loopback asked for"; return; fi
    local why
    why="$(namespace_obstacle)"
    if [[ -n "$why" ]]; then echo "$why"; return; fi
    (( check )) && return
    if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
        local socket="$WAYLAND_DISPLAY"
        [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/nonexistent}/$socket"
        [[ -S $socket ]] && return
    fi
    if [[ "${DISPLAY:-}" =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]] && [[ -S /tmp/.X11-unix/X${BASH_REMATCH[2]} ]]; then
        return
    fi
    echo "the display ${DISPLAY:-$WAYLAND_DISPLAY} is not a socket path that a network namespace reaches"
}
obstacle="$(demo_obstacle)"

if [[ -n "$built" ]]; then
    build="$(cd "$built" && pwd)"
else
    build="$tolvex_root/build/panel"
    need_panel_packages
    step "Building the library, the simulator and the panel in $build (preset panel)"
    targets=(Veltrix_v3 tolvex-sim veltrix_library_copy)
    (( check )) && targets+=(demo_search_check)
    build_preset panel "${targets[@]}"
fi
sim_program="$build/sim/tolvex-sim"
panel=("$build/panel/Veltrix_v3")
library="$build/library/libTolvex.so"

work="$(mktemp -d)"
remove_lab_on_exit "$work"

# The demo's own network: a "PC" namespace for the panel and a "board"
# namespace for the simulator, one veth pair between them.
make_network() {
    local base="tvdemo$$"
    pc="$base-pc"
    board="$base-board"
    add_namespace "$pc" && add_namespace "$board" &&
        add_veth_pair "$pc" pc0 "$board" eth0 02:10:20:30:40:01 &&
        add_addresses "$pc" pc0 10.203.0.1/24 &&
        add_addresses "$board" eth0 10.203.0.2/24
}

run_in=()
sim_args=(--address "$address" --board-port "$port")
if [[ -z "$obstacle" ]] && make_network 2>"$work/error"; then
    way="namespace"
    address=10.203.0.2
    run_in=(ip netns exec "$pc")
    sim_args=(--address "$address" --board-port "$port" --module --module-address "$address"
              --module-discovery-address 0.0.0.0 --module-mac 02-10-20-30-40-01)
    echo "== The search by MAC address is simulated: the panel and the simulator run in network"
    echo "   namespaces of the demo's own (panel 10.203.0.1, board and network module 10.203.0.2),"
    echo "   removed when the demo ends; nothing reaches your networks."
else
    way="loopback"
    [[ -n "$obstacle" ]] || obstacle="the namespaces could not be made: $(cat "$work/error")"
    echo "== The search by MAC address is not simulated ($obstacle): the simulator listens on"
    echo "   loopback only, and ＭＡＣアドレスからＩＰアドレスを探す would send a discovery broadcast"
    echo "   on your real networks that the simulator does not answer."
    if (( check )); then echo "demo: the check of the search needs the network namespaces (root)" >&2; exit 77; fi
fi

echo "== Starting the board simulator on $address port $port"
sim_start=("$sim_program" "${sim_args[@]}" --input2 0x5A --input3 0xA5 --log "$work/sim.log")
if [[ $way == namespace ]]; then sim_start=(ip netns exec "$board" "${sim_start[@]}"); fi
ready='^board '
[[ $way == namespace ]] && ready='^module-pins '
if ! start_simulator "$work/sim.out" "$ready" "${sim_start[@]}"; then
    echo "demo: is port $port on $address in use? try --port" >&2
    cat "$work/sim.log" >&2 2>/dev/null || true
    exit 1
fi

if (( check )); then
    echo "== Checking the search: the panel's window (offscreen) searches 02-10-20-30-40-01"
    status=0
    QT_QPA_PLATFORM=offscreen TOLVEX_DEMO_LIBRARY="$library" TOLVEX_DEMO_ADDRESS="$address" \
        TOLVEX_DEMO_PORT="$port" TOLVEX_DEMO_MAC=02-10-20-30-40-01 \
        "${run_in[@]}" "$build/tests/demo/demo_search_check" || status=$?
    exit "$status"
fi

cat <<TEXT
== Opening the panel on the simulator at $address:$port
   Press ＤＬＬ オープン first, then any button of the port area or コマンド送信.
   The simulator's log of what it received is in $work/sim.log while the panel runs.
TEXT
if [[ $way == namespace ]]; then
    echo "   ＭＡＣアドレスからＩＰアドレスを探す with 02-10-20-30-40-01 puts $address into the address box."
fi
"${run_in[@]}" "${panel[@]}" --address "$address" --port "$port" || true
echo "== Panel closed; stopping the simulator"
