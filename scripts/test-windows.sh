#!/usr/bin/env bash
# Builds the project for 32- and 64-bit Windows with MinGW-w64 (presets
# windows-i686 and windows-x86_64) and runs its Windows tests under Wine
# against simulators that run natively on loopback (tests/windows/README.md).
# Installs what it needs with apt-get. Exit status non-zero when any fails.
#
#   scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

need_windows_packages
for arch in i686 x86_64; do
  step "Windows build: $arch"
  build_preset "windows-$arch"
  step "Windows tests under Wine: $arch"
  (cd "$tolvex_root" && ctest --preset "windows-$arch" -j "$(nproc)" "$@")
done
