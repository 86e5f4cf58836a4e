#!/usr/bin/env bash
# The C and C++ files against the tree's .clang-format: clang-format
# --dry-run --Werror, which names every line it would change. Exit 0: all as
# the format says; 1: a file differs; 77: skipped (no clang-format, no git
# checkout).
#
#   check_format.sh SOURCE_DIR             every C/C++ file git tracks
#   check_format.sh SOURCE_DIR FILE...     these files
set -uo pipefail
# shellcheck source=../../scripts/lib/sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sources.sh"
root=$(cd "$1" && pwd) || exit 1
shift
command -v clang-format >/dev/null || { echo "skipped: clang-format is not installed (need_build_packages)"; exit 77; }
if (($#)); then
  files=("$@")
else
  git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $root is no git checkout"; exit 77; }
  mapfile -d '' files < <(cpp_sources "$root")
  cd "$root" || exit 1
fi
# The style is the tree's one file, also for a file outside the tree.
if clang-format --dry-run --Werror --style="file:$root/.clang-format" "${files[@]}"; then
  echo "format: ${#files[@]} files as .clang-format says ($(clang-format --version))"
else
  echo "format: FAILED: the files above differ from .clang-format; scripts/format.sh rewrites them"
  exit 1
fi
