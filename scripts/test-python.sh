#!/usr/bin/env bash
# Installs the Python package into a fresh virtual environment, the way its
# README says for a machine without a package index, and runs its tests
# against the built library and the simulator program.
#
#   scripts/test-python.sh [--library FILE] [--sim FILE] [--tables FILE] [--venv DIR] [-- PYTEST ARGS...]
#     defaults: build/linux/library/libTolvex.so, build/linux/sim/tolvex-sim,
#     build/linux/tests/python/result_tables_dump (preset linux), build/python-venv
#
# Exit 77 (skipped) when Debian's python3-venv, python3-setuptools,
# python3-wheel or python3-pytest is missing (scripts/install-python-deps.sh
# installs them), unless TOLVEX_PYTHON_TESTS=required, which makes that a
# failure. Otherwise pytest's exit status.
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
root=$tolvex_root
library=$root/build/linux/library/libTolvex.so
sim=$root/build/linux/sim/tolvex-sim
tables=$root/build/linux/tests/python/result_tables_dump
venv=$root/build/python-venv
while [[ $# -gt 0 ]]; do
  case "$1" in
    --library) library=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --tables) tables=$2; shift 2 ;;
    --venv) venv=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "test-python: unknown option $1" >&2; exit 2 ;;
  esac
done

python=${TOLVEX_PYTHON:-/usr/bin/python3}
[[ -x "$python" ]] || python=$(command -v python3 || true)
if [[ -z "$python" ]] || ! "$python" -c 'import venv, ensurepip, setuptools, wheel, pytest' 2>/dev/null; then
  echo "test-python: python3 with venv, setuptools, wheel and pytest is needed (scripts/install-python-deps.sh)" >&2
  [[ "${TOLVEX_PYTHON_TESTS:-}" == required ]] && exit 1
  exit 77
fi
for file in "$library" "$sim" "$tables"; do
  [[ -f "$file" ]] || { echo "test-python: $file is not built" >&2; exit 2; }
done
library=$(realpath "$library")
sim=$(realpath "$sim")
tables=$(realpath "$tables")
venv=$(realpath -m "$venv")

# A copy of the package, so the build leaves nothing in the source tree.
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
mkdir -p "$venv/src"
cp -r "$root/python/." "$venv/src/tolvex"
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
(cd "$venv/src" && "$venv/bin/pip" install -q --no-index --no-build-isolation ./tolvex)

cd "$venv"
status=0
PYTHONDONTWRITEBYTECODE=1 TOLVEX_LIBRARY=$library TOLVEX_SIM=$sim TOLVEX_RESULT_TABLES=$tables \
  TOLVEX_SOURCE_DIR=$root TOLVEX_VENV=$venv \
  "$venv/bin/python" -m pytest -p no:cacheprovider -q -rs "$root/python/tests" "$@" || status=$?
exit "$status"
