# Shell helpers for scripts that show a window on a display of their own
# (source this file).

# start_xvfb DIR GEOMETRY: starts Xvfb on a free display (Xvfb tells which
# number it took), its log in DIR/xvfb.log; sets XVFB_PID and exports DISPLAY.
# Fails when Xvfb has not started within 5 s.
start_xvfb() {
  local dir=$1 geometry=$2
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
}

# make_ja_locale DIR: the ja_JP.UTF-8 locale in DIR, made once (code page 932
# under Wine, with LOCPATH=DIR LANG=ja_JP.UTF-8).
make_ja_locale() {
  local dir=$1
  [ -d "$dir/ja_JP.UTF-8" ] && return 0
  mkdir -p "$dir" && localedef -i ja_JP -f UTF-8 "$dir/ja_JP.UTF-8" \
    || { echo "localedef ja_JP.UTF-8 failed" >&2; return 1; }
}
