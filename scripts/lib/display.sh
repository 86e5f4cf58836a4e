# shellcheck shell=bash
# Shell helpers for scripts that show a window on a display of their own
# (source this file).

# start_xvfb DIR GEOMETRY: starts Xvfb on a free display (Xvfb tells which
# number it took), its log in DIR/xvfb.log; sets XVFB_PID and exports DISPLAY.
# Fails when Xvfb has not started within 30 s.
#
# The display listens on an abstract socket only, which belongs to the network
# namespace it starts in: only programs of that namespace reach it, so start it
# in the namespace of its programs. A socket file in /tmp/.X11-unix would be
# machine-wide while the number is chosen per namespace: a display started
# in another namespace (another test run) takes the same number, replaces the
# file and, when it ends, removes it, and a program of this display that
# connects through the file then reaches the other one or none (under Wine: no
# display driver, so no window can be made).
start_xvfb() {
  local dir=$1 geometry=$2 number=""
  rm -f "$dir/display"
  mkfifo "$dir/display" || return 1
  # Xvfb writes the number once it takes connections; it ends (and the read
  # sees the end) when it cannot start.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -nolisten unix 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  read -r -t 30 number <"$dir/display" || true
  rm -f "$dir/display"
  [ -n "$number" ] || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$number"
}

# make_ja_locale DIR: the ja_JP.UTF-8 locale in DIR, made once (code page 932
# under Wine, with LOCPATH=DIR LANG=ja_JP.UTF-8).
make_ja_locale() {
  local dir=$1
  [ -d "$dir/ja_JP.UTF-8" ] && return 0
  if ! { mkdir -p "$dir" && localedef -i ja_JP -f UTF-8 "$dir/ja_JP.UTF-8"; }; then
    echo "localedef ja_JP.UTF-8 failed" >&2
    return 1
  fi
}

# end_wine_session DIR: ends the Wine prefix's wineserver (its windows close
# while the display still runs), then the Xvfb of start_xvfb, and removes DIR.
end_wine_session() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$1"
}
