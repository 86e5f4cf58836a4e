#!/usr/bin/env bash
# Builds the library, the board simulator and the test panel, starts the
# simulator on loopback and opens the panel on it; stops the simulator when
# the panel is closed. Needs a desktop session (X11 or Wayland).
#
#   bash scripts/demo.sh [--address 127.x.y.z] [--port N]
#
# Defaults: 127.0.0.1 and the board's own port 10001, so the panel's port
# list keeps its two entries. The simulator's input ports 2 and 3 hold 0x5A
# and 0xA5; every button of the port area and the console gets an answer.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
address=127.0.0.1
port=10001
while [[ $# -gt 0 ]]; do
    case "$1" in
        --address) address="$2"; shift 2 ;;
        --port) port="$2"; shift 2 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) echo "demo: unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ ! "$address" =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "demo: the simulator listens on loopback only (127.x.y.z), not on $address" >&2
    exit 2
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "demo: no desktop session (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "      Run it from a terminal of your desktop, or see scripts/panel-screenshot.sh." >&2
    exit 1
fi

build="$tolvex_root/build/panel"
need_panel_packages

step "Building the library, the simulator and the panel in $build (preset panel)"
build_preset panel Veltrix_v3 tolvex-sim veltrix_library_copy

work="$(mktemp -d)"
sim_pid=""
cleanup() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== Starting the board simulator on $address port $port"
"$build/sim/tolvex-sim" --address "$address" --board-port "$port" --input2 0x5A --input3 0xA5 \
    --log "$work/sim.log" >"$work/sim.out" 2>&1 &
sim_pid=$!
if ! wait_for_line "$work/sim.out" '^board ' "$sim_pid"; then
    echo "demo: the simulator did not start (is port $port on $address in use? try --port):" >&2
    cat "$work/sim.out" "$work/sim.log" >&2 2>/dev/null || true
    exit 1
fi

cat <<TEXT
== Opening the panel on the simulator at $address:$port
   Press ＤＬＬ オープン first, then any button of the port area or コマンド送信.
   The simulator's log of what it received is in $work/sim.log while the panel runs.
   Note: ＭＡＣアドレスからＩＰアドレスを探す sends a discovery broadcast on your real
   networks; the simulator does not answer it (it listens on loopback only).
TEXT
"$build/panel/Veltrix_v3" --address "$address" --port "$port" || true
echo "== Panel closed; stopping the simulator"
