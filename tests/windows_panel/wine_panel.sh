#!/usr/bin/env bash
# Runs the panel tests of the Win32 face under Wine:
#
#   wine_panel.sh TOLVEX_SIM PANEL_WINE_TESTS PANEL_DIR
#
# In the namespace lab of scripts/netns-run.sh, with the prefix's wineserver
# started inside it, a display of their own (Xvfb; no window manager, so the
# prefix's windows are unmanaged: closing one does not wait for a manager),
# started in the lab's namespace too, as only its programs reach it
# (scripts/lib/display.sh); and code page 932 from a ja_JP locale made next to
# the prefix. WINEPREFIX names the prefix. Exit 77 (skipped) without root or Xvfb.
#
#   wine_panel.sh --in-lab PANEL_WINE_TESTS   the part inside the namespace
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/lib/display.sh
. "$here/../../scripts/lib/display.sh"
: "${WINEPREFIX:?}"

work=$(mktemp -d)
XVFB_PID=""
trap 'end_wine_session "$work"' EXIT

if [ "$1" = --in-lab ]; then
  start_xvfb "$work" 1024x768x24 || exit 1
  timeout 240 "$2"
  exit
fi

sim=$1 tests=$2 panel_dir=$3
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: the namespace lab needs root"; exit 77; }
locales=$(dirname "$WINEPREFIX")/locale
make_ja_locale "$locales" || exit 1

wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -k 2>/dev/null
wineserver -w
LOCPATH=$locales LANG=ja_JP.UTF-8 TOLVEX_PANEL_DIR=$panel_dir \
  bash "$here/../../scripts/netns-run.sh" --networks 1 --sim "$sim" -- bash "$here/wine_panel.sh" --in-lab "$tests"
