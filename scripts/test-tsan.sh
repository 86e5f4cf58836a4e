#!/usr/bin/env bash
# Builds the library, the simulator and the thread tests with
# ThreadSanitizer (preset linux-tsan) and runs the tests that call the
# library from several threads. Any report fails the test that caused it
# (ThreadSanitizer ends a process that had a report with exit code 66).
#
#   scripts/test-tsan.sh [ctest arguments...]
#
# TOLVEX_TSAN_BUILD_DIR  build folder (default build/tsan)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${TOLVEX_TSAN_BUILD_DIR:-$root/build/tsan}

bash scripts/install-build-deps.sh

cmake --preset linux-tsan -G Ninja -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target threads_tests tolvex-sim

export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}
ctest --test-dir "$build" -R '^ThreadsTest\.' --output-on-failure "$@"
