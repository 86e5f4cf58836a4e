#!/usr/bin/env bash
# Runs shellcheck on every shell script of the tree (the files git tracks: *.sh and
# those that start with a shell), with the settings of .shellcheckrc. Exit 77:
# skipped, no shellcheck or no git checkout.
#
#   tests/lint/shellcheck.sh SOURCE_DIR
set -uo pipefail
# shellcheck source=../../scripts/lib/sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sources.sh"
root=$1
command -v shellcheck >/dev/null || { echo "skipped: shellcheck is not installed (need_build_packages)"; exit 77; }
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $root is no git checkout"; exit 77; }
mapfile -d '' scripts < <(shell_sources "$root")
cd "$root" || exit 1
if shellcheck -f gcc "${scripts[@]}"; then
  echo "shellcheck: ${#scripts[@]} scripts, nothing to say"
else
  echo "shellcheck: FAILED (${#scripts[@]} scripts)"
  exit 1
fi
