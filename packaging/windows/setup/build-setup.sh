#!/usr/bin/env bash
# Makes the Windows setup from the two staged Windows installs (what
# `cmake --install` of the windows-i686 and windows-x86_64 builds puts into a
# folder, as in the zips) with Debian's NSIS:
#
#   build-setup.sh STAGE_X86 STAGE_X64 OUT_DIR [VERSION]
#
# writes OUT_DIR/Tolvex-VERSION-setup.exe. VERSION defaults to the one of the
# file VERSION; another one (a test's older setup) leaves the payload as it is.
#
# The file lists come from the stages here, at package time: one generated
# include (files.nsh) gives the setup the commands that install each
# component's files and the uninstaller the commands that remove exactly
# those. The uninstaller is built first and carried by the setup.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../../scripts/lib/common.sh
. "$here/../../../scripts/lib/common.sh"
root=$tolvex_root
[[ $# -ge 3 ]] || { echo "usage: build-setup.sh STAGE_X86 STAGE_X64 OUT_DIR [VERSION]" >&2; exit 2; }
x86=$(cd "$1" && pwd) x64=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
release=$(head -n 1 "$root/VERSION")
version=${4:-$release}

number=$(version_number "$version") || { echo "build-setup.sh: '$version' is not MAJOR.MINOR.REVISION.BUILD" >&2; exit 2; }

gen=$out/setup-gen-$version
rm -rf "$gen"
mkdir -p "$gen"
lists=$gen/files.nsh

# nsis_path PATH: PATH as text inside an NSIS string ("$" doubled; no quote allowed).
nsis_path() {
  [[ $1 != *'"'* && $1 != *'`'* ]] || { echo "build-setup.sh: unusable path $1" >&2; exit 1; }
  printf '%s' "${1//\$/\$\$}"
}

# Where each staged file goes, relative to the install folder:
#   programs: bin/* beside each other at the top, except tolvex.exe, which
#             goes into bin\ with a Tolvex.dll of its own (the folder that
#             joins the PATH, so that the other programs stay off it);
#             README.txt and LICENSE.txt at the top; share/doc/Tolvex/* in
#             doc\ (the licence once: LICENSE.txt)
#   sdk:      everything but the programs and the documents, under sdk\ARCH
programs_map() {  # programs_map STAGE: "SOURCE<TAB>DEST" lines
  local stage=$1 f name
  for f in "$stage"/bin/*; do
    name=${f##*/}
    case $name in
      tolvex.exe) printf '%s\tbin\\%s\n' "$f" "$name" ;;
      Tolvex.dll) printf '%s\t%s\n%s\tbin\\%s\n' "$f" "$name" "$f" "$name" ;;
      *) printf '%s\t%s\n' "$f" "$name" ;;
    esac
  done
  printf '%s\tREADME.txt\n%s\tLICENSE.txt\n' "$stage/README.txt" "$stage/LICENSE.txt"
  for f in "$stage"/share/doc/Tolvex/*; do
    name=${f##*/}
    [[ $name == LICENSE ]] || printf '%s\tdoc\\%s\n' "$f" "$name"
  done
}
sdk_map() {  # sdk_map STAGE ARCH
  local stage=$1 arch=$2 f rel
  while IFS= read -r f; do
    rel=${f#"$stage"/}
    case $rel in
      bin/*.exe | bin/*.bat | README.txt | LICENSE.txt | share/*) continue ;;
    esac
    printf '%s\tsdk\\%s\\%s\n' "$f" "$arch" "${rel//\//\\}"
  done < <(find "$stage" -type f | LC_ALL=C sort)
}

# install_macro NAME MAP: a macro that installs the files of MAP (lines
# "SOURCE<TAB>DEST") under $INSTDIR, one SetOutPath per folder.
install_macro() {
  local name=$1 map=$2 src dest dir last="" first=1
  echo "!macro $name"
  while IFS=$'\t' read -r src dest; do
    dir=${dest%\\*}
    [[ $dir == "$dest" ]] && dir=""
    if (( first )) || [[ $dir != "$last" ]]; then
      echo "  SetOutPath \"\$INSTDIR${dir:+\\$dir}\""
      last=$dir first=0
    fi
    echo "  File \"/oname=${dest##*\\}\" \"$(nsis_path "$src")\""
  done < <(awk -F'\t' '{ d = $2; if (!sub(/\\[^\\]*$/, "", d)) d = ""; print d "\t" $0 }' "$map" | LC_ALL=C sort | cut -f2-)
  echo "!macroend"
}
# remove_macro NAME MAP...: a macro NAME DELETE RMDIR that deletes every DEST
# of the maps with the macro DELETE, then their folders, deepest first, with
# the macro RMDIR (which removes a folder only when empty).
remove_macro() {
  local name=$1 dest dir
  shift
  echo "!macro $name DELETE RMDIR"
  cut -f2 "$@" | sort -u | while IFS= read -r dest; do echo "  !insertmacro \${DELETE} \"\$INSTDIR\\$dest\""; done
  cut -f2 "$@" | sort -u | while IFS= read -r dest; do
    dir=$dest
    while [[ $dir == *\\* ]]; do dir=${dir%\\*}; echo "$dir"; done
  done | sort -u | awk -F'[\\\\]' '{ print NF "\t" $0 }' | sort -t $'\t' -k1,1nr -k2 | cut -f2 \
    | while IFS= read -r dir; do echo "  !insertmacro \${RMDIR} \"\$INSTDIR\\$dir\""; done
  echo "!macroend"
}
size_kb() {  # size_kb MAP...: the files' size in KiB, each rounded up
  cut -f1 "$@" | while IFS= read -r f; do stat -c %s "$f"; done | awk '{ kb += int(($1 + 1023) / 1024) } END { print kb + 0 }'
}

programs_map "$x86" >"$gen/programs-x86.map"
programs_map "$x64" >"$gen/programs-x64.map"
if ! diff <(cut -f2 "$gen/programs-x86.map" | sort) <(cut -f2 "$gen/programs-x64.map" | sort) >"$gen/programs.diff"; then
  echo "build-setup.sh: the two stages hold different programs:" >&2
  cat "$gen/programs.diff" >&2
  exit 1
fi
sdk_map "$x86" x86 >"$gen/sdk-x86.map"
sdk_map "$x64" x64 >"$gen/sdk-x64.map"
cat "$gen/sdk-x86.map" "$gen/sdk-x64.map" >"$gen/sdk.map"
for f in "$x86/bin/Tolvex.dll" "$x64/bin/Tolvex.dll"; do [[ -f $f ]] || { echo "build-setup.sh: no $f" >&2; exit 1; }; done

{
  echo "; Generated by packaging/windows/setup/build-setup.sh from the staged installs."
  echo "!define TOLVEX_SETUP_VERSION \"$version\""
  echo "!define TOLVEX_SETUP_VERSION_NUMBER \"$number\""
  [[ $version == "$release" ]] && echo "!define TOLVEX_SETUP_RELEASE"
  echo "!define TOLVEX_DLL_X86 \"$(nsis_path "$x86/bin/Tolvex.dll")\""
  echo "!define TOLVEX_DLL_X64 \"$(nsis_path "$x64/bin/Tolvex.dll")\""
  echo "!define TOLVEX_DLL_X86_SIZE $(stat -c %s "$x86/bin/Tolvex.dll")"
  echo "!define TOLVEX_DLL_X64_SIZE $(stat -c %s "$x64/bin/Tolvex.dll")"
  echo "!define TOLVEX_SIZE_PROGRAMS_X86 $(size_kb "$gen/programs-x86.map")"
  echo "!define TOLVEX_SIZE_PROGRAMS_X64 $(size_kb "$gen/programs-x64.map")"
  echo "!define TOLVEX_SIZE_SDK $(size_kb "$gen/sdk.map")"
  echo "!define TOLVEX_UNINSTALLER \"$(nsis_path "$gen/uninstall.exe")\""
  # every name the setup puts at the top of the install folder, as |NAME|NAME|
  echo "!define TOLVEX_TOP_NAMES \"|$( (cut -f2 "$gen/programs-x86.map" "$gen/sdk.map"; echo setup.log; echo uninstall.exe) \
    | sed 's|\\.*||' | sort -u | tr '\n' '|')\""
  install_macro TolvexInstallProgramsX86 "$gen/programs-x86.map"
  install_macro TolvexInstallProgramsX64 "$gen/programs-x64.map"
  remove_macro TolvexRemovePrograms "$gen/programs-x86.map" "$gen/programs-x64.map"
  install_macro TolvexInstallSdk "$gen/sdk.map"
  remove_macro TolvexRemoveSdk "$gen/sdk.map"
} >"$lists"

makensis_run() {  # makensis_run SCRIPT LOG
  if ! (cd "$here" && makensis -V2 -WX -INPUTCHARSET UTF8 "-DTOLVEX_FILE_LISTS=$lists" "-DTOLVEX_OUT_DIR=$out" "$1") >"$2" 2>&1; then
    cat "$2" >&2
    echo "build-setup.sh: makensis $1 failed" >&2
    exit 1
  fi
}
makensis_run uninstall.nsi "$gen/uninstall.log"
makensis_run setup.nsi "$gen/setup.log"
echo "$out/Tolvex-$version-setup.exe"
