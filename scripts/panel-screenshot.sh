#!/bin/bash
# Takes a screenshot of the test panel under Xvfb: the panel talks to the
# board simulator on loopback, opens the library, reads port 2 and sends the
# console's *IDN?, so that the log pane shows real lines.
#
#   scripts/panel-screenshot.sh [OUTPUT.png]     (default docs/panel-screenshot.png)
#
# Builds what it needs with the preset panel (build/panel).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/display.sh"
ROOT="$tolvex_root"
OUTPUT="${1:-$ROOT/docs/panel-screenshot.png}"
BUILD_DIR="$ROOT/build/panel"

need_panel_packages
build_preset panel Veltrix_v3 tolvex-sim veltrix_library_copy >/dev/null

WORK="$(mktemp -d)"
XVFB_PID=""; SIM_PID=""; PANEL_PID=""
cleanup() {
    for pid in $PANEL_PID $SIM_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

start_xvfb "$WORK" 1024x600x24

# The simulator on a loopback address of its own, on the default board port.
SIM_ADDRESS="${SIM_ADDRESS:-127.0.57.1}"
"$BUILD_DIR/sim/tolvex-sim" --address "$SIM_ADDRESS" --board-port 10001 --input2 165 --quiet \
    >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for _ in $(seq 50); do grep -q '^board ' "$WORK/sim.out" 2>/dev/null && break; sleep 0.1; done
PORT="$(awk '/^board /{print $3; exit}' "$WORK/sim.out")"
[ -n "$PORT" ] || { echo "simulator did not start" >&2; cat "$WORK/sim.err" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$BUILD_DIR/panel/Veltrix_v3" --address "$SIM_ADDRESS" --port "$PORT" \
    >"$WORK/panel.log" 2>&1 &
PANEL_PID=$!

WINDOW=""
for _ in $(seq 100); do
    WINDOW="$(xdotool search --name '^Veltrix by Ormand$' 2>/dev/null | head -n1 || true)"
    [ -n "$WINDOW" ] && break
    sleep 0.1
done
[ -n "$WINDOW" ] || { echo "panel window did not appear" >&2; cat "$WORK/panel.log" >&2; exit 1; }
sleep 0.5

# Clicks at the centres of controls, in pixels of the client area at 96 dpi
# (twips / 15), below the menu bar.
MENU_HEIGHT="$(xwininfo -id "$WINDOW" | awk '/Height:/{print $2}')"
MENU_HEIGHT=$(( MENU_HEIGHT - 411 ))
click() {  # left top width height, in twips
    local x=$(( ($1 + $3 / 2) / 15 )) y=$(( ($2 + $4 / 2) / 15 + MENU_HEIGHT ))
    xdotool mousemove --window "$WINDOW" "$x" "$y" click 1
    sleep 0.4
}
click 6240 690 1455 255    # ＤＬＬ オープン
click 120 4680 1815 375    # Ｐｏｒｔ２ 読み取り
click 10080 2160 1215 405  # コマンド送信 (*IDN?)
xdotool mousemove --window "$WINDOW" 5 5
sleep 0.5

mkdir -p "$(dirname "$OUTPUT")"
import -window "$WINDOW" "$OUTPUT"
echo "screenshot: $OUTPUT"
