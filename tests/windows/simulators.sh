#!/usr/bin/env bash
# The simulators of the integration tests, as a CTest fixture.
#
#   simulators.sh start DIR TOLVEX_SIM    starts them; DIR/env names them
#   simulators.sh run DIR COMMAND...      runs COMMAND with DIR/env exported
#   simulators.sh stop DIR                stops them
#
# Each listens on an address of its own in one 127.61.N.0/24 (N chosen per
# start, so that runs on one machine do not meet), board port 10001 (the
# library's default); host 5 has none, so connects there are refused.
# TOLVEX_SIM_<NAME> is the address of simulator NAME, TOLVEX_SIM_LOGS the
# folder of their logs (NAME.log: what each received).
set -euo pipefail
# shellcheck source=../../scripts/lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"     # start_time
# shellcheck source=../../scripts/lib/simulator.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/simulator.sh"  # start_simulator
command=$1 dir=$2
shift 2

declare -A host=([board]=1 [drip]=2 [silent]=3 [closing]=4 [refusal]=6 [module]=7)
declare -A options=(
  [board]="--input2 0x5A --input3 0xA5 --block-body A\\r\\nBC --digital-inputs 0xA5"
  [drip]="--board-fault drip:15 --input3 0xA5"
  [silent]="--board-fault silent"
  [closing]="--board-fault close:5"
  [refusal]="--board-fault n"
  [module]="--no-board --module --pins-value 0x2A --pins-status 7"
)
# Ready: the board service says "board ADDRESS PORT fault=...", the module
# its pin service last.
declare -A ready=([module]="^module-pins ")
# The boards of the thread tests (tests/threads): board and module on one
# address, each with the markers of its number k; ready once the module is.
threads=()
for k in 1 2 3 4 5 6 7 8; do
  host[thread$k]=$((10 + k))
  options[thread$k]="--idn THREAD-BOARD-$k --block-body BLOCK-$k --digital-inputs $((0x40 + k))
    --firmware-version FIRMWARE-OF-BOARD-0$k --module --pins-value $((16 + k)) --pins-status 7"
  ready[thread$k]="^module-pins "
  threads+=($((10 + k)))
done

# DIR/pids holds "PID START" per simulator. Only a process with both is ended:
# a simulator that has ended is no one's child here to be reaped, and on a busy
# machine its pid soon belongs to another program.
stop() {
  local pid start alive entry
  [ -f "$dir/pids" ] || return 0
  alive=()
  while read -r pid start; do
    [[ -n $start && $(start_time "$pid") == "$start" ]] || continue
    kill "$pid" 2>/dev/null || true
    alive+=("$pid:$start")
  done <"$dir/pids"
  for entry in "${alive[@]}"; do
    for _ in $(seq 1 100); do [[ $(start_time "${entry%%:*}") == "${entry#*:}" ]] || break; sleep 0.02; done
  done
  rm -f "$dir/pids"
}

# Starts all of them on 127.61.NET; false when an address there is taken.
start_on() {
  local net=$1 name started logs=$dir/logs
  rm -rf "$logs" && mkdir -p "$logs"
  for name in "${!host[@]}"; do
    started=0
    # shellcheck disable=SC2086  # the options are split on purpose
    start_simulator "$logs/$name.out" "${ready[$name]:-^board .* fault=}" \
      setsid "$sim" --address "$net.${host[$name]}" --firmware-version "VER 2.15 BUILD 0042X" \
      ${options[$name]} --log "$logs/$name.log" || started=$?
    echo "$SIM_PID $(start_time "$SIM_PID")" >>"$dir/pids"
    if ((started != 0)); then
      grep -q "Address already in use" "$logs/$name.out" 2>/dev/null && return 1
      exit 1
    fi
  done
  {
    for name in "${!host[@]}"; do echo "TOLVEX_SIM_${name^^}=$net.${host[$name]}"; done
    echo "TOLVEX_SIM_REFUSING=$net.5"
    echo "TOLVEX_SIM_THREADS=$(printf "$net.%s," "${threads[@]}" | sed 's/,$//')"
    echo "TOLVEX_SIM_LOGS=$logs"
  } >"$dir/env"
}

case $command in
  start)
    sim=$1
    mkdir -p "$dir"
    stop
    rm -f "$dir/env"
    for _ in 1 2 3 4 5 6 7 8; do
      start_on "127.61.$((RANDOM % 254 + 1))" && { cat "$dir/env"; exit 0; }
      stop
    done
    echo "no free simulator network in 127.61.0.0/16" >&2
    exit 1
    ;;
  run)
    [ -f "$dir/env" ] || { echo "no simulators in $dir (the fixture did not start them)" >&2; exit 1; }
    set -a
    # shellcheck disable=SC1091
    . "$dir/env"
    set +a
    exec "$@"
    ;;
  stop)
    stop
    rm -f "$dir/env"
    ;;
  *)
    echo "simulators.sh: start, run or stop" >&2
    exit 2
    ;;
esac
