#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan + UBSan) and runs each for a
# bounded time, then prints executions and coverage per fuzzer.
#
#   scripts/fuzz.sh [SECONDS [FUZZER...]]      default: 20 s each, every fuzzer
#
# Preset fuzz, build folder build/fuzz; the growing corpus lives in its
# corpus/ folder, seeded from fuzz/corpus/.
# TOLVEX_FUZZ_JOBS      fuzzers run at the same time (default 2)
# TOLVEX_FUZZ_COVERAGE=0  skip the line coverage report of library/src
# cov: edges of the instrumented code reached; features: libFuzzer's finer
# measure (edges with hit counts). Exit status 1 when a fuzzer found a fault; its input is in artifacts/.
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
root=$tolvex_root
seconds=${1:-20}
shift || true
build=$root/build/fuzz
jobs=${TOLVEX_FUZZ_JOBS:-2}

need_fuzz_packages
build_preset fuzz >/dev/null

if [ $# -gt 0 ]; then
  fuzzers=("$@")
else
  fuzzers=()
  for source in "$root"/fuzz/fuzz_*.cpp "$root"/fuzz/*/fuzz_*.cpp; do fuzzers+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$build/logs" "$build/artifacts"
run_one() {
  local name=$1
  local corpus=$build/corpus/$name
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true; fi
  "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$build/logs/$name.log" 2>&1
}

for name in "${fuzzers[@]}"; do
  [ -x "$build/$name" ] || { echo "no such fuzzer: $name" >&2; exit 2; }
done
run_each "$jobs" run_one "${fuzzers[@]}"

failed=0
printf '%-22s %8s %12s %10s %8s %8s %s\n' fuzzer seconds executions exec/s cov features result
for name in "${fuzzers[@]}"; do
  log=$build/logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if grep -qE 'ERROR: libFuzzer|SUMMARY: (Address|UndefinedBehavior)Sanitizer|(fuzzed platform|real socket fuzz|simulator fuzz):' "$log"; then
    result="FAULT: $(grep -m1 -E '(fuzzed platform|real socket fuzz|simulator fuzz):|SUMMARY:|ERROR:' "$log")"
    failed=1
  else
    result=ok
  fi
  printf '%-22s %8s %12s %10s %8s %8s %s\n' "$name" "$seconds" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
# Line coverage of the library's sources: every corpus replayed once by the
# coverage builds, one report over all of them.
if [ "${TOLVEX_FUZZ_COVERAGE:-1}" != 0 ] && command -v llvm-profdata >/dev/null && command -v llvm-cov >/dev/null; then
  rm -rf "$build/coverage" && mkdir -p "$build/coverage"
  objects=()
  for name in "${fuzzers[@]}"; do
    LLVM_PROFILE_FILE="$build/coverage/$name.profraw" "$build/${name}_coverage" -runs=0 \
      "$build/corpus/$name" >/dev/null 2>&1 || true
    objects+=(-object "$build/${name}_coverage")
  done
  llvm-profdata merge -sparse "$build"/coverage/*.profraw -o "$build/coverage/all.profdata"
  echo
  echo "line coverage of the library reached by the corpora (all fuzzers together):"
  llvm-cov report "${objects[@]:1}" -instr-profile="$build/coverage/all.profdata" \
    "$root"/library/src/*.cpp "$root"/library/src/platform/platform_posix.cpp \
    "$root"/library/src/platform/read_ahead.h | sed "s|$root/library/src/||"
  echo
  echo "line coverage of the simulator:"
  llvm-cov report "${objects[@]:1}" -instr-profile="$build/coverage/all.profdata" \
    "$root"/sim/*.cpp | sed "s|$root/sim/||"
fi

if [ "$failed" -ne 0 ]; then
  echo "fault inputs: $build/artifacts/ (replay: $build/<fuzzer> <input>); logs: $build/logs/" >&2
  exit 1
fi
