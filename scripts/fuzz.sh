#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan + UBSan) and runs each for a
# bounded time, then prints executions and coverage per fuzzer.
#
#   scripts/fuzz.sh [SECONDS [FUZZER...]]      default: 20 s each, every fuzzer
#
# TOLVEX_FUZZ_JOBS      fuzzers run at the same time (default 2)
# TOLVEX_FUZZ_BUILD_DIR build folder (default build/fuzz); the growing corpus
#                       lives in its corpus/ folder, seeded from fuzz/corpus/
# Exit status 1 when a fuzzer found a fault; its input is in artifacts/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-20}
shift || true
build=${TOLVEX_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${TOLVEX_FUZZ_JOBS:-2}

need=()
command -v clang++ >/dev/null || need+=(clang)
[ -n "$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] || need+=(libclang-rt-dev)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
  fuzzers=("$@")
else
  fuzzers=()
  for source in "$root"/fuzz/fuzz_*.cpp; do fuzzers+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$build/logs" "$build/artifacts"
run_one() {
  local name=$1
  local corpus=$build/corpus/$name
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$build/logs/$name.log" 2>&1
}

running=0
for name in "${fuzzers[@]}"; do
  [ -x "$build/$name" ] || { echo "no such fuzzer: $name" >&2; exit 2; }
  ( run_one "$name" ) &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-22s %8s %12s %10s %8s %8s %s\n' fuzzer seconds executions exec/s cov ft result
for name in "${fuzzers[@]}"; do
  log=$build/logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if grep -qE 'ERROR: libFuzzer|SUMMARY: (Address|UndefinedBehavior)Sanitizer|fake board:' "$log"; then
    result="FAULT: $(grep -m1 -E 'fake board:|SUMMARY:|ERROR:' "$log")"
    failed=1
  else
    result=ok
  fi
  printf '%-22s %8s %12s %10s %8s %8s %s\n' "$name" "$seconds" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ "$failed" -ne 0 ]; then
  echo "fault inputs: $build/artifacts/ (replay: $build/<fuzzer> <input>); logs: $build/logs/" >&2
  exit 1
fi
