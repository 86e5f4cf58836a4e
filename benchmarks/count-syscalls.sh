#!/usr/bin/env bash
# System calls per call of each client of the exchange benchmark, counted
# with strace -c -f on the client process alone (the boards run in
# bench_board, a process of its own). Each figure is the difference between
# a run of N2 calls and one of N1 calls, divided by N2 - N1, so that start-up
# cancels out. Prints (and writes to OUT) one line per family and client:
# "FAMILY CLIENT CALLS_PER_CALL".
#
#   benchmarks/count-syscalls.sh BUILD/benchmarks OUT [FAMILY...]
#
# The read-rule client is not counted for the 10 MB block (about 5 million
# system calls per call, minutes under strace); it makes 2 per 4 bytes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
out=$2
shift 2
families=("$@")
[ ${#families[@]} -gt 0 ] || mapfile -t families < <("$bin/exchange_benchmark" families)
module=127.88.0.1
python=/usr/bin/python3  # Debian's, with python3-pyvisa and python3-pyvisa-py
command -v strace >/dev/null || { echo "count-syscalls.sh: strace is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/tolvex-syscalls.XXXXXX)
coproc BOARD { exec "$bin/bench_board" --module-address "$module"; }
board_in=${BOARD[1]}
ports=""
while read -r name port <&"${BOARD[0]}"; do
  [ "$name" = ready ] && break
  ports="$ports$name=$port,"
done
cleanup() { exec {board_in}>&- 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The total number of system calls of one client run.
count() {  # count FAMILY CLIENT N
  local family=$1 client=$2 n=$3
  if [[ $client == pyvisa-* ]]; then
    strace -c -f -o "$work/trace" "$python" "$here/pyvisa_client.py" 127.0.0.1 "$module" "$ports" calls \
      "$family" "${client#pyvisa-}" "$n" >/dev/null 2>&1
  else
    strace -c -f -o "$work/trace" "$bin/exchange_benchmark" --module "$module" --ports "$ports" calls \
      "$family" "$client" "$n" >/dev/null 2>&1
  fi
  awk '$NF == "total" { print $4 }' "$work/trace"
}

: >"$out"
for family in "${families[@]}"; do
  for client in library traced raw rule pyvisa-new pyvisa-open; do
    case $family/$client in
      block10m/rule) continue ;;
      block10m/*) n1=1 n2=4 ;;
      block1m/rule) n1=1 n2=2 ;;
      block1m/*) n1=2 n2=12 ;;
      block100k/rule) n1=1 n2=3 ;;
      block100k/*) n1=5 n2=25 ;;
      *) n1=10 n2=60 ;;
    esac
    a=$(count "$family" "$client" "$n1")
    b=$(count "$family" "$client" "$n2")
    line="$family $client $(awk -v a="$a" -v b="$b" -v n=$((n2 - n1)) 'BEGIN { printf "%.1f", (b - a) / n }')"
    echo "$line" | tee -a "$out"
  done
done
