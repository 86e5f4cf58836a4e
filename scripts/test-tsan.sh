#!/usr/bin/env bash
# Builds the library, the simulator and the thread tests under
# ThreadSanitizer (preset tsan) and runs the tests that call the library from
# several threads (the thread tests, and eight threads tracing into one file). Any report fails the test that caused it (ThreadSanitizer
# ends a process that had a report with exit code 66).
#
#   scripts/test-tsan.sh [ctest arguments...]
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

need_build_packages
build_preset tsan threads_tests tolvex-sim trace_file_tests trace_client
cd "$tolvex_root"
ctest --preset tsan "$@"
