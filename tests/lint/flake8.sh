#!/usr/bin/env bash
# Runs flake8 on every Python file of the tree (the package, its tests and tools,
# the benchmarks' and the fuzzers' scripts), with the settings of .flake8.
# Exit 77: skipped, no flake8 or no git checkout.
#
#   flake8.sh SOURCE_DIR
set -uo pipefail
# shellcheck source=../../scripts/lib/sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sources.sh"
root=$1
command -v flake8 >/dev/null || { echo "skipped: flake8 is not installed (need_python_packages)"; exit 77; }
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $root is no git checkout"; exit 77; }
mapfile -d '' files < <(python_sources "$root")
cd "$root" || exit 1
if flake8 --config .flake8 "${files[@]}"; then
  echo "flake8: ${#files[@]} files, nothing to say"
else
  echo "flake8: FAILED (${#files[@]} files)"
  exit 1
fi
