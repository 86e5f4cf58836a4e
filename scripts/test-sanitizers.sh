#!/usr/bin/env bash
# Builds the whole suite (library, simulator, panel, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer (preset linux-sanitizers)
# and runs every test. Any sanitizer report fails the test that caused it.
#
#   scripts/test-sanitizers.sh [ctest arguments...]
#
# TOLVEX_SANITIZER_BUILD_DIR  build folder (default build/sanitizers)
# TOLVEX_SANITIZER_PANEL=OFF  leave the panel and its tests out
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${TOLVEX_SANITIZER_BUILD_DIR:-$root/build/sanitizers}
panel=${TOLVEX_SANITIZER_PANEL:-ON}
jobs=$(nproc)

bash scripts/install-build-deps.sh
[ "$panel" = ON ] && bash scripts/install-panel-deps.sh

cmake --preset linux-sanitizers -G Ninja -B "$build" -DTOLVEX_BUILD_PANEL="$panel" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@"
