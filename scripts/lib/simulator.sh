# shellcheck shell=bash
# The simulators that scripts and tests start (source this file).
#
#   start_simulator [--errors FILE] OUT READY COMMAND...   starts one, waits until it listens
#   stop_simulators                                      ends those started here that still run

# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"  # wait_for_line, stop_jobs

simulator_pids=()

# start_simulator [--errors FILE] OUT READY COMMAND...: runs COMMAND (tolvex-sim,
# perhaps behind ip netns exec or setsid) as a background job of this shell,
# its standard output into OUT, its standard error there too or into FILE,
# and waits (wait_for_line) until OUT holds a line that matches the grep
# pattern READY. The simulator prints one line per service once it listens:
# "board ADDRESS PORT ...", then the module's services, "module-pins ..."
# last. Sets SIM_PID. False, with what the simulator said on standard error,
# when it ended or did not get ready in time (it is left to stop_simulators).
# Call it from the shell that stops it, not from a subshell: stop_simulators
# ends only this shell's own jobs.
start_simulator() {
  local errors=""
  if [ "$1" = --errors ]; then
    errors=$2
    shift 2
  fi
  local out=$1 ready=$2
  shift 2
  if [ -n "$errors" ]; then
    "$@" </dev/null >"$out" 2>"$errors" &
  else
    "$@" </dev/null >"$out" 2>&1 &
  fi
  SIM_PID=$!
  simulator_pids+=("$SIM_PID")
  wait_for_line "$out" "$ready" "$SIM_PID" && return 0
  echo "the simulator did not start: $*" >&2
  cat "$out" ${errors:+"$errors"} >&2 2>/dev/null
  return 1
}

# stop_simulators: ends the simulators of start_simulator that still run
# (stop_jobs: never a pid that another program took over) and waits for them.
stop_simulators() {
  local pid
  stop_jobs "${simulator_pids[@]}"
  for pid in "${simulator_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  simulator_pids=()
}
