#!/usr/bin/env bash
# Runs the Windows demo as a user would, under Wine: Veltrix_v3-demo.bat of
# the gathered demo folder starts tolvex-sim.exe, which opens Veltrix_v3.exe
# on it. panel_driver.exe runs the batch file in a job, takes the panel it
# starts, presses ＤＬＬ オープン, sends ":INPUT? BYTE0" (input port 2) from the console, checks
# the log pane (the open's lines, the command and the simulator's 90), quits
# from the menu and checks that the batch file ended with 0 and took the
# simulator with it.
#
#   wine_demo.sh DEMO_DIR PANEL_DIR [SCREENSHOT.png]
#
# PANEL_DIR holds panel_driver.exe. With SCREENSHOT, the window is
# photographed (xdotool, ImageMagick's import) before it is closed.
# A display of its own (Xvfb) and code page 932 from a ja_JP locale made next
# to the prefix, as wine_panel.sh; the simulator on an address of its own,
# 127.63.N.M (DEMO_ADDRESS, if set). WINEPREFIX names the prefix. Exit 77 (skipped) without Xvfb.
set -uo pipefail
# shellcheck source=../../scripts/lib/display.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"
demo_dir=$1 panel_dir=$2 screenshot=${3:-}
: "${WINEPREFIX:?}"
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
for f in Veltrix_v3-demo.bat tolvex-sim.exe Veltrix_v3.exe Tolvex.dll; do
  [ -f "$demo_dir/$f" ] || { echo "missing in the demo folder: $demo_dir/$f"; exit 1; }
done

work=$(mktemp -d)
XVFB_PID=""
trap 'end_wine_session "$work"' EXIT
fail() { echo "FAILED: $*"; [ -f "$work/demo.out" ] && { echo "--- the batch file's output:"; cat "$work/demo.out"; }; exit 1; }

start_xvfb "$work" 1024x600x24 || exit 1
locales=$(dirname "$WINEPREFIX")/locale
make_ja_locale "$locales" || exit 1
export LOCPATH=$locales LANG=ja_JP.UTF-8

wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -k 2>/dev/null
wineserver -w

address=${DEMO_ADDRESS:-127.63.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 2))}
batch=$(winepath -w "$demo_dir/Veltrix_v3-demo.bat") || fail "winepath"
output=$(winepath -w "$work/demo.out") || fail "winepath"
escape() { printf '%s' "${1//\\/\\\\}"; }

coproc DRIVER { cd "$work" && exec wine "$panel_dir/panel_driver.exe" 2>"$work/driver.err"; }
# send LINE: the driver's answer, without "ok"; fails on any other answer.
send() {
  echo "$1" >&"${DRIVER[1]}"
  read -r answer <&"${DRIVER[0]}" || fail "the driver ended at: $1 ($(cat "$work/driver.err"))"
  answer=${answer%$'\r'}
  [[ $answer == ok* ]] || fail "driver: $1 -> $answer"
  answer=${answer#ok}; answer=${answer# }
}

send "demo $(escape "$output") cmd /c \"$(escape "$batch")\" $address 10001"
[ "$answer" = "Veltrix by Ormand" ] || fail "panel caption: $answer"
send "click Command6"; send "waitidle"
send "settext Text5 :INPUT? BYTE0"
send "click Command5"; send "waitidle"
send "text Text3"
log=$answer
expected='\x0D\x0AＤＬＬのバージョンを読み出す・・・成功\x0D\x0A　ＤＬＬのバージョン = Tolvex.dll Rev. 3.97.F.02\x0D\x0A'
expected+="\\x0D\\x0AIP ADDRESS =$address\\x0D\\x0Aコマンド = :INPUT? BYTE0\\x0D\\x0A・・・出力成功\\x0D\\x0A"
expected+='　応答データ = 90<D><A>\x0D\x0A'
[ "$log" = "$expected" ] || fail "log pane:
  got      $log
  expected $expected"
echo "log pane: $log"

if [ -n "$screenshot" ]; then
  sleep 1  # let Wine put the last paint on the display before the picture
  window=$(xdotool search --name '^Veltrix by Ormand$' | head -n1)
  [ -n "$window" ] || fail "panel window not found"
  mkdir -p "$(dirname "$screenshot")"
  import -window "$window" "$screenshot" || fail "import"
  echo "screenshot: $screenshot"
fi

send "stop"
[ "$answer" = "gone" ] || fail "quit from the menu: the window is $answer"
send "demoend"
[ "$answer" = "0 ended" ] || fail "after the panel: the batch file gave '$answer', not '0 ended'"
grep -q "Board simulator on \"$address\" port \"10001\"" "$work/demo.out" || fail "the batch file's greeting"
send "quit"
echo "the batch file ended with 0 and no program of the demo runs"
