#!/usr/bin/env bash
# The Winsock backend's call times under Wine beside the native (POSIX)
# library's, on the same boards (bench_board on loopback), alternating the two
# for a few passes: query (33 and 94 bytes), digital I/O, AD reading, blocks.
#
#   benchmarks/wine-exchange.sh BUILD/benchmarks [i686|x86_64]
#
# Builds the library of preset windows-ARCH, links wine_exchange.exe against
# it into BUILD/benchmarks/wine-ARCH and runs it in a Wine prefix of its own
# there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../scripts/lib/common.sh
. "$here/../scripts/lib/common.sh"
# shellcheck source=../scripts/lib/wine.sh
. "$here/../scripts/lib/wine.sh"
root=$tolvex_root
bin=$(cd "$1" && pwd)
arch=${2:-x86_64}
out=$bin/wine-$arch
mkdir -p "$out"
build_preset "windows-$arch" tolvex_static >/dev/null
"$arch-w64-mingw32-g++-posix" -std=c++17 -O2 -DNDEBUG -I"$root/library/include" -I"$root/library/src" \
  "$here/wine_exchange.cpp" "$root/build/windows-$arch/library/libtolvex_static.a" \
  -o "$out/wine_exchange.exe" -lws2_32 -static
export WINEPREFIX=$out/prefix WINEDEBUG=-all
if [ "$arch" = i686 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
make_wine_prefix "$out/wineboot.log"

coproc BOARD { exec "$bin/bench_board"; }
board_in=${BOARD[1]}
ports=""
declare -A port
while read -r name p <&"${BOARD[0]}"; do
  [ "$name" = ready ] && break
  ports="$ports$name=$p,"
  port[$name]=$p
done
end_board() {  # bench_board ends when its input closes
  exec {board_in}>&- 2>/dev/null || true
  stop_wineserver
  wait 2>/dev/null || true
}
trap end_board EXIT
families=(query33 query94 di ad block1m block10m)
args=()
for f in "${families[@]}"; do
  case $f in di|ad) args+=("$f=${port[idn33]}") ;; query33) args+=("$f=${port[idn33]}") ;; query94) args+=("$f=${port[idn94]}") ;; *) args+=("$f=${port[$f]}") ;; esac
done
for _ in 1 2 3; do
  wine "$out/wine_exchange.exe" 127.0.0.1 3 0.25 "${args[@]}" | sed "s/^/wine-$arch /"
  coproc W { exec "$bin/exchange_benchmark" --ports "$ports" worker; }
  for f in "${families[@]}"; do
    meds=()
    for _ in 1 2 3; do
      echo "$f library 1000000 0.25" >&"${W[1]}"
      read -r _calls _failed median _rest <&"${W[0]}"
      meds+=("$median")
    done
    printf 'native %s %s\n' "$f" "$(printf '%s\n' "${meds[@]}" | sort -n | sed -n 2p)"
  done
  worker_in=${W[1]}
  exec {worker_in}>&-
  wait "$W_PID" 2>/dev/null || true
done
