#!/usr/bin/env bash
# An older setup for the upgrade and the refusal: the files of the two
# unpacked zips with one more, old-only.txt beside the programs (an upgrade
# must take it away), made by the project's build-setup.sh with VERSION.
#
#   older-setup.sh ZIP_X86 ZIP_X64 OUT_DIR VERSION
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
x86=$1 x64=$2 out=$3 version=$4
rm -rf "$out"
mkdir -p "$out"
for arch in x86 x64; do
  if [[ $arch == x86 ]]; then from=$x86; else from=$x64; fi
  cp -r "$from" "$out/stage-$arch"
  echo "a file that only Tolvex $version installs" >"$out/stage-$arch/bin/old-only.txt"
done
bash "$root/packaging/windows/setup/build-setup.sh" "$out/stage-x86" "$out/stage-x64" "$out" "$version" >/dev/null
