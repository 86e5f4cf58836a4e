#!/usr/bin/env bash
# Measures the memory and the time of "tolvex scan" for 20 and for 200 simulated modules
# on 4 networks of the namespace lab (root only) and prints both maxima of the
# resident set and how long each scan took against its window. Not part of
# the test command.
#   scripts/scan-memory.sh [BUILD_DIR]   (default build/linux)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/linux}
cmake --build "$build" --target tool_scan_tests tolvex >/dev/null
exec "$build/tests/tool/tool_scan_tests" --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Memory*'
