#!/usr/bin/env bash
# Runs test fixtures of the .NET package under Mono with NUnit 2.6 (Debian's
# nunit-console) against the built library and the simulator program.
#
#   run-nunit.sh --bin DIR --library FILE --sim FILE --work DIR FIXTURE...
#     DIR of --bin holds Tolvex.Net.Tests.dll, Tolvex.Net.dll and the examples
#   run-nunit.sh --missing WHAT     (the build found no C# compiler)
#
# Exit 77 (skipped) when Mono or NUnit is missing (scripts/lib/common.sh,
# need_dotnet_packages, installs them), unless TOLVEX_DOTNET_TESTS=required,
# which makes that a failure. A fixture name that selects no test fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
skip() {
  echo "dotnet tests: $* is missing (scripts/lib/common.sh: need_dotnet_packages)" >&2
  [[ "${TOLVEX_DOTNET_TESTS:-}" == required ]] && exit 1
  exit 77
}
bin="" library="" sim="" work=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --missing) skip "$2" ;;
    --bin) bin=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || { echo "run-nunit: no fixture given" >&2; exit 2; }
command -v mono >/dev/null || skip "mono (mono-runtime)"
command -v nunit-console >/dev/null || skip "nunit-console"
for file in "$bin/Tolvex.Net.Tests.dll" "$library" "$sim"; do
  [[ -f $file ]] || { echo "run-nunit: $file is not built" >&2; exit 2; }
done
fixtures=$(printf 'Tolvex.Tests.%s,' "$@")
mkdir -p "$work"
out=$work/nunit-$(printf '%s-' "$@")$$.out
status=0
TOLVEX_LIBRARY=$(realpath "$library") TOLVEX_SIM=$(realpath "$sim") TOLVEX_SOURCE_DIR=$root \
  TOLVEX_TEST_WORK=$(realpath "$work") MONO_ENV_OPTIONS=--debug \
  nunit-console -nologo -noshadow -labels -noresult -run="${fixtures%,}" "$bin/Tolvex.Net.Tests.dll" \
  >"$out" 2>&1 || status=$?
cat "$out"
if grep -q '^Tests run: 0,' "$out"; then
  echo "run-nunit: no test of $* ran" >&2
  exit 1
fi
exit "$status"
