# shellcheck shell=bash
# The Wine prefix of a script or test (source this file). WINEPREFIX names the
# prefix, WINEARCH its kind (win32 for the 32-bit programs, win64).
#
#   make_wine_prefix [LOG]   makes the prefix unless it is there
#   stop_wineserver          ends the prefix's wineserver and waits for it

# make_wine_prefix [LOG]: makes the prefix WINEPREFIX unless it holds one
# already (its system.reg), and waits until its wineserver has written
# everything. No Mono or Gecko: nothing here needs them, and their installers
# would ask. wineboot's output goes to LOG when given (shown on standard error
# when it fails). False when wineboot fails or takes more than 300 s.
make_wine_prefix() {
  local log=${1:-}
  : "${WINEPREFIX:?make_wine_prefix needs WINEPREFIX}"
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  local boot=(env WINEDLLOVERRIDES="mscoree=;mshtml=" timeout 300 wineboot -i)
  if [ -n "$log" ]; then
    "${boot[@]}" >"$log" 2>&1 || { echo "wineboot -i failed in $WINEPREFIX:" >&2; cat "$log" >&2; return 1; }
  else
    "${boot[@]}" || { echo "wineboot -i failed in $WINEPREFIX" >&2; return 1; }
  fi
  wineserver -w
}

# stop_wineserver: ends the wineserver of WINEPREFIX (and with it the
# prefix's programs) and waits until it has gone. Sockets belong to the
# wineserver: a test that runs Wine in a network namespace of its own stops
# the one of another namespace first.
stop_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
