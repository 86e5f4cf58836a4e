#!/bin/bash
# Takes a screenshot of the Win32 face Veltrix_v3.exe (32-bit) under Wine and
# Xvfb: the panel talks to the board simulator on loopback, opens the library,
# reads port 2 and sends the console's *IDN?, so that the log pane shows real
# lines. Wine runs with a Japanese locale (code page 932) and the IPA P Gothic
# font (installed by scripts/install-panel-deps.sh) in place of
# "ＭＳ Ｐゴシック" and of the system's dialog fonts.
#
#   scripts/panel-screenshot-win32.sh [--lang ja|en] [OUTPUT.png]
#       (default docs/panel-screenshot-win32.png; in English docs/panel-screenshot-win32-en.png)
#   scripts/panel-screenshot-win32.sh --demo [OUTPUT.png]   (default docs/panel-screenshot-win32-demo.png)
#
# --demo: the Windows demo instead, as its test runs it (tests/windows_panel/
# wine_demo.sh): Veltrix_v3-demo.bat of the build's demo folder starts
# tolvex-sim.exe and the panel; ＤＬＬ オープン, then ":INPUT? BYTE0" sent from the
# console, and the picture of the log; on the demo's own 127.0.0.1 port 10001.
#
# Builds what it needs with the preset windows-i686 (build/windows-i686).
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=lib/display.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/display.sh"
# shellcheck source=lib/simulator.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/simulator.sh"
# shellcheck source=lib/wine.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/wine.sh"
ROOT="$tolvex_root"
DEMO=""
LANG_CODE=ja
while [ $# -gt 0 ]; do
    case "$1" in
        --demo) DEMO=1; shift ;;
        --lang) LANG_CODE="${2:-}"; shift; [ $# -eq 0 ] || shift ;;
        *) break ;;
    esac
done
if [ -n "$DEMO" ] && [ "$LANG_CODE" != ja ]; then
    echo "panel-screenshot-win32: the demo's batch file starts the Japanese panel; --lang is for the panel picture" >&2
    exit 2
fi
case "$LANG_CODE" in
    ja) OUTPUT="${1:-$ROOT/docs/panel-screenshot-win32${DEMO:+-demo}.png}" ;;
    en) OUTPUT="${1:-$ROOT/docs/panel-screenshot-win32-en.png}" ;;
    *) echo "panel-screenshot-win32: --lang takes ja or en" >&2; exit 2 ;;
esac
BUILD_DIR="$ROOT/build/windows-i686"

# The panel, the library and the demo folder for Windows, the driver that
# presses the panel's buttons by window messages, the simulator for Linux.
need_panel_packages
need_windows_packages
build_preset windows-i686 Veltrix_v3 panel_driver windows_demo host_simulator >/dev/null
PANEL_DIR="$BUILD_DIR/panel"

WORK="$(mktemp -d)"
XVFB_PID=""
export WINEPREFIX="$BUILD_DIR/screenshot-wine" WINEARCH=win32 WINEDEBUG=-all
cleanup() {
    wineserver -k 2>/dev/null || true
    stop_simulators
    if [ -n "$XVFB_PID" ]; then
        stop_jobs "$XVFB_PID"
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

start_xvfb "$WORK" 1024x600x24

# Code page 932 and Japanese dialog texts: a ja_JP locale of our own.
make_ja_locale "$BUILD_DIR/locale"
export LOCPATH="$BUILD_DIR/locale" LANG=ja_JP.UTF-8

make_wine_prefix "$WORK/wineboot.log"
for face in "ＭＳ Ｐゴシック" "MS PGothic" "MS UI Gothic" "MS Shell Dlg" "Tahoma"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "IPAPGothic" /f >/dev/null 2>&1
done
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w

if [ -n "$DEMO" ]; then
    # wine_demo.sh brings its own display.
    kill "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=""
    mkdir -p "$(dirname "$OUTPUT")"
    DEMO_ADDRESS=127.0.0.1 bash "$ROOT/tests/windows_panel/wine_demo.sh" "$BUILD_DIR/demo" "$PANEL_DIR" "$OUTPUT"
    exit
fi

SIM_ADDRESS="${SIM_ADDRESS:-127.0.57.2}"
start_simulator --errors "$WORK/sim.err" "$WORK/sim.out" '^board ' \
    "$BUILD_DIR/host/sim/tolvex-sim" --address "$SIM_ADDRESS" --board-port 10001 --input2 165 --quiet
PORT="$(awk '/^board /{print $3; exit}' "$WORK/sim.out")"

# The driver answers each command once the panel has handled it.
cd "$PANEL_DIR"
coproc DRIVER { wine panel_driver.exe 2>"$WORK/driver.err"; }
send() { echo "$1" >&"${DRIVER[1]}"; read -r answer <&"${DRIVER[0]}"; [[ $answer == ok* ]] || { echo "driver: $1 -> $answer" >&2; exit 1; }; }
send "start --address $SIM_ADDRESS --port $PORT --lang $LANG_CODE"
send "click Command6"; send "waitidle"
send "click Command1(0)"; send "waitidle"
send "click Command5"; send "waitidle"

sleep 1  # let the window finish painting before the picture
WINDOW="$(xdotool search --name '^Veltrix by Ormand$' | head -n1)"
[ -n "$WINDOW" ] || { echo "panel window not found" >&2; exit 1; }
mkdir -p "$(dirname "$OUTPUT")"
import -window "$WINDOW" "$OUTPUT"
send "stop"
send "quit"
echo "screenshot: $OUTPUT"
