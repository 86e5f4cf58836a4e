#!/usr/bin/env bash
# Builds everything and runs every test on a fresh Debian machine, installing
# what it needs; any compiler warning fails the build. Exit status is
# non-zero when any step fails.
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$tolvex_root"
export TOLVEX_WARNINGS_AS_ERRORS=ON

need_panel_packages
need_python_packages
need_serve_test_packages
need_dotnet_packages
# The Python and .NET packages' tests (python.package, dotnet.*) must run here, not skip.
export TOLVEX_PYTHON_TESTS=required TOLVEX_DOTNET_TESTS=required
step "Linux build: library, simulator, panel, tests (preset panel)"
build_preset panel
step "Linux tests"
ctest --preset panel -j "$(nproc)"

step "Library integration tests under valgrind"
TOLVEX_VALGRIND_PRESET=panel bash scripts/test-valgrind.sh

step "Whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/test-sanitizers.sh

step "Thread tests under ThreadSanitizer"
bash scripts/test-tsan.sh

step "Fuzzers, briefly (scripts/fuzz.sh 600 runs each for ten minutes)"
bash scripts/fuzz.sh "${TOLVEX_FUZZ_SECONDS:-20}"

step "Windows build and tests under Wine"
bash scripts/test-windows.sh

step "Packages: build into dist/ and check them"
bash scripts/package.sh
bash tests/packaging/check-packages.sh
bash tests/packaging/check-nuget-package.sh
