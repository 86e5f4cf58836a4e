# Shell helpers shared by the project's scripts (source this file).

# run_each JOBS FUNCTION ITEM...: runs FUNCTION ITEM for every item in the
# background, at most JOBS at a time, and waits until all have ended. The
# functions report their outcome in files of their own; exit codes are ignored.
run_each() {
  local jobs=$1 fn=$2 running=0 item
  shift 2
  for item in "$@"; do
    "$fn" "$item" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
}

# wait_for_line FILE PATTERN PID: waits up to 5 s until FILE holds a line
# matching the grep PATTERN, or process PID has ended. True when the line is there.
wait_for_line() {
  local file=$1 pattern=$2 pid=$3
  for _ in $(seq 1 100); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "$pattern" "$file" 2>/dev/null
}
