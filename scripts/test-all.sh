#!/usr/bin/env bash
# Builds everything and runs every test on a fresh Debian machine, installing
# what it needs. Exit status is non-zero when any step fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=${TOLVEX_TEST_BUILD_DIR:-$root/build/test}

bash scripts/install-build-deps.sh
bash scripts/install-panel-deps.sh
bash scripts/install-python-deps.sh
# The Python package's tests (a CTest test) must run here, not skip.
export TOLVEX_PYTHON_TESTS=required

echo "== Linux build: library, simulator, panel, tests"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_BUILD_PANEL=ON
cmake --build "$build" -j "$jobs"

echo "== Linux tests"
ctest --test-dir "$build" -j "$jobs" --output-on-failure

echo "== Library integration tests under valgrind"
TOLVEX_VALGRIND_BUILD_DIR="$build" bash scripts/test-valgrind.sh

echo "== Whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/test-sanitizers.sh

echo "== Fuzzers, briefly (scripts/fuzz.sh 600 runs each for ten minutes)"
bash scripts/fuzz.sh "${TOLVEX_FUZZ_SECONDS:-20}"

echo "== Windows DLLs under Wine"
bash scripts/test-windows.sh
