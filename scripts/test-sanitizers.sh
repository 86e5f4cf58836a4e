#!/usr/bin/env bash
# Builds the whole suite (library, simulator, panel, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer (preset sanitizers) and runs
# every test. Any sanitizer report fails the test that caused it.
#
#   scripts/test-sanitizers.sh [ctest arguments...]
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

need_panel_packages
build_preset sanitizers
cd "$tolvex_root"
ctest --preset sanitizers -j "$(nproc)" "$@"
