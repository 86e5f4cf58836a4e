#!/usr/bin/env bash
# The Wine prefix of a Windows build's tests, as a CTest fixture; WINEPREFIX
# and WINEARCH (win32 for i686, win64 for x86_64) come from the environment.
#
#   wine_prefix.sh create    a new prefix in place of the last one
#   wine_prefix.sh stop      ends the prefix's wineserver
set -euo pipefail
# shellcheck source=../../scripts/lib/wine.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wine.sh"
: "${WINEPREFIX:?}" "${WINEARCH:?}"
case $1 in
  create)
    stop_wineserver
    rm -rf "$WINEPREFIX"
    started=$(date +%s%N)
    make_wine_prefix "$(dirname "$WINEPREFIX")/wineboot.log"
    echo "wineboot -i ($WINEARCH): $((($(date +%s%N) - started) / 1000000)) ms"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
