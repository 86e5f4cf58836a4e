#!/usr/bin/env bash
# check_format.sh at work: it passes formatted.cpp and fails a copy with the
# indentation halved, naming that file. Exit 77: skipped, no clang-format.
#
#   detects_misformatting.sh SOURCE_DIR
set -uo pipefail
root=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v clang-format >/dev/null || { echo "skipped: clang-format is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

if bash "$here/check_format.sh" "$root" "$here/formatted.cpp" >"$work/good.out" 2>&1; then
  echo "ok: formatted.cpp passes"
else
  echo "FAILED: formatted.cpp does not pass:"; cat "$work/good.out"; failed=1
fi

sed 's/^    /  /' "$here/formatted.cpp" >"$work/misformatted.cpp"
if bash "$here/check_format.sh" "$root" "$work/misformatted.cpp" >"$work/bad.out" 2>&1; then
  echo "FAILED: a misformatted copy passes"; failed=1
elif grep -q "misformatted.cpp:.*error:" "$work/bad.out"; then
  echo "ok: the misformatted copy fails: $(grep -c "misformatted.cpp:.*error:" "$work/bad.out") lines named"
else
  echo "FAILED: the check failed without naming the file:"; cat "$work/bad.out"; failed=1
fi
exit "$failed"
