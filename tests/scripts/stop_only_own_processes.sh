#!/usr/bin/env bash
# stop_only_own_processes.sh SOURCE_DIR: the cleanups of the lab scripts
# (stop_jobs of scripts/lib/common.sh) and of the Windows tests' simulators
# (tests/windows/simulators.sh stop) end a process they started that still
# runs, and leave alone a pid that is no longer theirs: on a busy machine the
# number of an ended process soon belongs to another program.
set -euo pipefail
source_dir=$1
# shellcheck source=../../scripts/lib/common.sh
. "$source_dir/scripts/lib/common.sh"
work=$(mktemp -d)
others=()  # "PID START" of the processes other() started
cleanup() {
  local entry
  for entry in "${others[@]}"; do
    [[ $(start_time "${entry% *}") != "${entry#* }" ]] || kill "${entry% *}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
# untouched PID: the process runs, and no signal waits for it (a kill lands
# at once: a fatal signal is pending, or the process is already a zombie).
untouched() {
  local status
  status=$(cat "/proc/$1/status" 2>/dev/null) || return 1
  ! grep -qE '^State:\s+[ZX]' <<<"$status" && grep -qE '^SigPnd:\s+0+$' <<<"$status" &&
    grep -qE '^ShdPnd:\s+0+$' <<<"$status"
}

# ended PID: gone, or a zombie that its parent has yet to reap.
ended() { ! grep -qE '^State:\s+[^ZX]' "/proc/$1/status" 2>/dev/null; }

# A process of someone else's: started by a subshell that has ended, so it is
# no job of this shell (as a program that took over an ended job's pid).
other() {
  local pid
  # shellcheck disable=SC2217  # no terminal and no pipe of this shell for it
  (sleep 60 </dev/null >/dev/null 2>&1 & echo $! >"$work/other")
  pid=$(cat "$work/other")
  others+=("$pid $(start_time "$pid")")
  echo "$pid"
}

# stop_jobs: a running job is ended; an ended job and a stranger are left alone.
sleep 60 & own=$!
sleep 0 & finished=$!
wait "$finished"
other >"$work/pid"
stranger=$(cat "$work/pid")
stop_jobs "$own" "$finished" "$stranger"
status=0
wait "$own" || status=$?
check "stop_jobs ends a running job (status $status)" test "$status" -eq 143
check "stop_jobs leaves a process alone that is not its job" untouched "$stranger"

# simulators.sh stop: only a pid whose start time is still the recorded one.
sims=$work/sims
mkdir -p "$sims"
other >"$work/pid"
listed=$(cat "$work/pid")
other >"$work/pid"
reused=$(cat "$work/pid")
{ echo "$listed $(start_time "$listed")"; echo "$reused 1"; } >"$sims/pids"
bash "$source_dir/tests/windows/simulators.sh" stop "$sims"
check "simulators.sh stop ends the process it recorded" ended "$listed"
check "simulators.sh stop leaves a reused pid alone" untouched "$reused"
check "simulators.sh stop removes its list" test ! -e "$sims/pids"
exit "$failed"
