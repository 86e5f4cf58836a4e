#!/usr/bin/env bash
# The soak of tolvex serve: 50 simulated boards polled at 10 Hz for ten
# minutes, one of them stalled, and a client on /events that never reads.
# Passes when, after the first minute, resident memory stays within 5 %,
# every tick is done or counted late, the page and /metrics answer within
# 100 ms, and the 49 healthy boards keep their rate. Prints the numbers and
# writes them, with one sample a second, to build/linux/serve-soak.json.
#
#   scripts/serve-soak.sh [SECONDS]    default 600 (the test command runs 30)
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
seconds=${1:-600}
need_build_packages
need_serve_test_packages
build_preset linux tolvex tolvex-sim
build=$tolvex_root/build/linux
SERVE_SOAK_SECONDS=$seconds SERVE_SOAK_WARMUP=$((seconds >= 180 ? 60 : seconds / 3)) \
  SERVE_SOAK_REPORT=$build/serve-soak.json \
  bash "$tolvex_root/tests/serve/run-tests.sh" "$build/tool/tolvex" "$build/sim/tolvex-sim" soak.test.mjs
