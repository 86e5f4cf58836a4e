#!/usr/bin/env bash
# The picture of the tolvex serve page in docs/: two simulated boards with
# moving AD channels, control on, taken in headless Chromium.
#
#   scripts/serve-screenshot.sh [OUTPUT.png]   default docs/serve-screenshot.png
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
output=$(realpath -m "${1:-$tolvex_root/docs/serve-screenshot.png}")
need_build_packages
need_serve_test_packages
build_preset linux tolvex tolvex-sim
build=$tolvex_root/build/linux
bash "$tolvex_root/tests/serve/run-tests.sh" "$build/tool/tolvex" "$build/sim/tolvex-sim" screenshot.mjs "$output"
echo "$output"
