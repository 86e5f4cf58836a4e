#!/usr/bin/env bash
# Rewrites every C and C++ file that git tracks in place, as .clang-format
# says (the ctest format then passes), and lists what flake8 finds in the
# Python code: the Python code has no formatter of its own, its fixes are
# made by hand (a formatter such as black would rewrite nearly every file).
#
#   scripts/format.sh
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=lib/sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/sources.sh"
need_lint_packages
cd "$tolvex_root"
mapfile -d '' files < <(cpp_sources .)
step "clang-format -i: ${#files[@]} C and C++ files ($(clang-format --version))"
clang-format -i --style=file "${files[@]}"
git diff --stat -- "${files[@]}" | tail -n 1
mapfile -d '' python < <(python_sources .)
step "flake8: ${#python[@]} Python files"
flake8 --config .flake8 "${python[@]}" && echo "nothing to fix"
