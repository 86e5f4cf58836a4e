#!/usr/bin/env bash
# A panel that cannot make its window (here: no display, so Wine has no
# display driver) says why on its standard error and ends with 1; the message
# box it also shows cannot come up without a display, so nothing waits.
#
#   no_display.sh WINE VELTRIX_V3.EXE      (WINEPREFIX names the prefix)
set -uo pipefail
wine=$1 exe=$2
: "${WINEPREFIX:?}"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$wine" "$exe" --blocking >/dev/null 2>"$err"
rc=$?
said=$(grep -a '^Veltrix_v3: ' "$err")
echo "exit code $rc; the panel said: ${said:-nothing}"
[ "$rc" -eq 1 ] || { echo "FAILED: exit code $rc, not 1"; cat "$err"; exit 1; }
case $said in
  *"ウィンドウを作成できないため、終了します。 CreateWindowExW が失敗しました（エラー "[0-9]*"："*"）。") ;;
  *) echo "FAILED: no reason on the standard error"; cat "$err"; exit 1 ;;
esac
