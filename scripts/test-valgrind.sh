#!/usr/bin/env bash
# Runs the library's integration tests (the library against the simulator on
# loopback: core, text exchange, board, module, fault matrix, soak) under
# valgrind's memcheck. Any invalid access, use of uninitialised memory or
# definite leak fails the run. Each test program runs whole under one
# valgrind, the programs in parallel.
#
#   scripts/test-valgrind.sh [TEST_PROGRAM...]   default: all of the above
#
# TOLVEX_VALGRIND_PRESET  the build (default valgrind; test-all.sh gives its
#                         own, panel, whose programs are then reused as they are)
# TOLVEX_VALGRIND_JOBS    programs at the same time (default: cores)
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
preset=${TOLVEX_VALGRIND_PRESET:-valgrind}
build=$tolvex_root/build/$preset
jobs=${TOLVEX_VALGRIND_JOBS:-$(nproc)}

need_build_packages
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(core_tests text_exchange_tests board_tests module_tests fault_matrix_tests soak_tests read_ahead_tests extension_tests)
build_preset "$preset" "${programs[@]}" tolvex-sim Tolvex

mkdir -p "$build/valgrind-logs"
run_one() {
  local name=$1 path
  path=$(find "$build/tests" -type f -name "$name" -perm -u+x | head -1)
  if [ -z "$path" ]; then
    echo "$name: not built" >"$build/valgrind-logs/$name.log"
    echo 2 >"$build/valgrind-logs/$name.rc"
    return
  fi
  local start=$SECONDS rc=0
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    "$path" >"$build/valgrind-logs/$name.log" 2>&1 || rc=$?
  echo "exit $rc after $((SECONDS - start)) s" >>"$build/valgrind-logs/$name.log"
  echo "$rc" >"$build/valgrind-logs/$name.rc"
}

rm -f "$build"/valgrind-logs/*.rc
run_each "$jobs" run_one "${programs[@]}"

failed=0
for name in "${programs[@]}"; do
  if [ "$(cat "$build/valgrind-logs/$name.rc" 2>/dev/null)" = 0 ]; then
    result=ok
  else
    result=FAILED
    failed=1
  fi
  log=$build/valgrind-logs/$name.log
  printf '%-22s %-7s %s; %s\n' "$name" "$result" "$(grep -E '^\[  (PASSED|FAILED)  \]' "$log" | tr '\n' ' ')" \
    "$(tail -1 "$log")"
done
if [ "$failed" -ne 0 ]; then
  echo "logs: $build/valgrind-logs/" >&2
  exit 1
fi
