#!/usr/bin/env bash
# Runs a linter on every file of its language that git tracks: shellcheck on
# the shell scripts (*.sh and the files that start with a shell; settings in
# .shellcheckrc), flake8 on the Python code (settings in .flake8). Exit 77:
# skipped, the linter is not installed or the tree is no git checkout.
#
#   tests/lint/run_linter.sh shell|python SOURCE_DIR
set -uo pipefail
# shellcheck source=../../scripts/lib/sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sources.sh"
language=$1 root=$2
case $language in
  shell) linter=(shellcheck -f gcc) sources=shell_sources ;;
  python) linter=(flake8 --config .flake8) sources=python_sources ;;
  *) echo "run_linter.sh: shell or python, not $language" >&2; exit 2 ;;
esac
command -v "${linter[0]}" >/dev/null || { echo "skipped: ${linter[0]} is not installed (need_lint_packages)"; exit 77; }
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $root is no git checkout"; exit 77; }
mapfile -d '' files < <("$sources" "$root")
cd "$root" || exit 1
if "${linter[@]}" "${files[@]}"; then
  echo "${linter[0]}: ${#files[@]} files, nothing to say"
else
  echo "${linter[0]}: FAILED (${#files[@]} files)"
  exit 1
fi
