#!/usr/bin/env bash
# The Wine prefix of a Windows build's tests, as a CTest fixture; WINEPREFIX
# and WINEARCH (win32 for i686, win64 for x86_64) come from the environment.
#
#   wine_prefix.sh create    a new prefix in place of the last one
#   wine_prefix.sh stop      ends the prefix's wineserver
set -euo pipefail
: "${WINEPREFIX:?}" "${WINEARCH:?}"
case $1 in
  create)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    started=$(date +%s%N)
    # No Mono or Gecko: nothing here needs them, and their installer would ask.
    WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot -i
    wineserver -w
    echo "wineboot -i ($WINEARCH): $((($(date +%s%N) - started) / 1000000)) ms"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
