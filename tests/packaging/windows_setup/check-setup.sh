#!/usr/bin/env bash
# The Windows setup under Wine, in a prefix of its own, as a user and an IT
# department meet it (README.md here lists what each run shows):
#
#   check-setup.sh win64|win32 WORK
#
# win64: a 64-bit prefix with an English user interface; win32: a 32-bit
# prefix with a Japanese one. Runs inside the namespace lab of
# scripts/netns-run.sh (an adapter for En_Open, a loopback of its own for
# the simulator) with a display of its own (Xvfb). The environment names the
# files (CMakeLists.txt): TOLVEX_SETUP, TOLVEX_OLDER_SETUP, TOLVEX_VERSION,
# TOLVEX_OLDER_VERSION, TOLVEX_HELPERS (the test programs), TOLVEX_ZIP_X86
# and TOLVEX_ZIP_X64 (the unpacked zips, whose files the setup carries),
# TOLVEX_SIM (the native simulator).
#
# Before the install and after the uninstall (and a restart of Windows, which
# Wine plays with wineboot -r) the prefix's files and registry are listed;
# the two lists differ by the file the test left in the install folder and
# the folder, nothing else. What Wine itself rewrites at every start (its
# hardware keys) is left out of the lists.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
# shellcheck source=../../../scripts/lib/display.sh
. "$root/scripts/lib/display.sh"
# shellcheck source=../../../scripts/lib/simulator.sh
. "$root/scripts/lib/simulator.sh"
# shellcheck source=../../../scripts/lib/wine.sh
. "$root/scripts/lib/wine.sh"
kind=$1 work=$2
: "${TOLVEX_SETUP:?}" "${TOLVEX_OLDER_SETUP:?}" "${TOLVEX_VERSION:?}" "${TOLVEX_OLDER_VERSION:?}"
: "${TOLVEX_HELPERS:?}" "${TOLVEX_ZIP_X86:?}" "${TOLVEX_ZIP_X64:?}" "${TOLVEX_SIM:?}"
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
version=$TOLVEX_VERSION older=$TOLVEX_OLDER_VERSION helpers=$TOLVEX_HELPERS
rm -rf "$work"
mkdir -p "$work/display"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko; no menu entries in the home folder for the shortcuts.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
if [[ $kind == win64 ]]; then
  export WINEARCH=win64 LANG=C.UTF-8
  zip=$TOLVEX_ZIP_X64 regview=(/reg:64)
else
  export WINEARCH=win32 LANG=ja_JP.UTF-8 LOCPATH=$work/locale
  zip=$TOLVEX_ZIP_X86 regview=()
  make_ja_locale "$LOCPATH" || exit 1
fi
drive_c=$WINEPREFIX/drive_c
install_folder() {  # install_folder WINDOWS_PATH (on C:): where the checks look
  instw=$1
  local rest=${1#C:\\}
  inst=$drive_c/${rest//\\//}
}
install_folder 'C:\Program Files\Tolvex'
menu=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Tolvex
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvex'
env_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
passed=0 failed=0
started=$(date +%s)
ok() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
expect() {  # expect WHAT GOT WANTED
  if [[ $2 == "$3" ]]; then ok "$1"; else fail "$1:
    got      $2
    expected $3"; fi
}
expect_in() {  # expect_in WHAT TEXT PART
  if [[ $2 == *"$3"* ]]; then ok "$1"; else fail "$1: no \"$3\" in
    $2"; fi
}
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
escape() { printf '%s' "${1//\\/\\\\}"; }

XVFB_PID=""
cleanup() {
  stop_simulators
  end_wine_session "$work/display"
}
trap cleanup EXIT
start_xvfb "$work/display" 1024x768x24 || exit 1
boot_started=$(date +%s%N)
make_wine_prefix "$work/wineboot.log" || exit 1
echo "wineboot -i ($WINEARCH): $((($(date +%s%N) - boot_started) / 1000000)) ms"

# ---- helpers -------------------------------------------------------------------
# The prefix as two sorted lists: every file (size and checksum) and folder,
# every registry key and value; Wine's hardware keys, which it writes anew
# at every start (adapters, displays, monitors), left out.
snapshot() {  # snapshot NAME
  wineserver -w
  (cd "$drive_c" && find . -mindepth 1 \( -type d -printf 'd %p\n' -o -type l -printf 'l %p %l\n' \
      -o -type f -printf 'f %p\n' \) | LC_ALL=C sort) >"$work/$1.files"
  (cd "$drive_c" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$work/$1.sums"
  local hive
  for hive in system user userdef; do
    awk -v hive="$hive" '
      /^\[/ { key = $0; sub(/\] [0-9]+$/, "]", key)
              skip = key ~ /^\[System\\\\CurrentControlSet\\\\(Control\\\\Class|Enum|Control\\\\Video)\\\\/ ||
                     key ~ /^\[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards/
              if (!skip) print hive ": " key; next }
      /^#time=/ || /^$/ || skip { next }
      key != "" { print hive ": " key " " $0 }' "$WINEPREFIX/$hive.reg"
  done | LC_ALL=C sort >"$work/$1.registry"
}
# Windows restarts: every program ends, the renames and deletions it was
# given to do at the restart are done.
restart() {
  stop_wineserver
  wineboot -r >>"$work/wineboot.log" 2>&1
  wineserver -w
}
reg_value() {  # reg_value KEY NAME: the data of the value, "" when there is none
  wine reg query "$1" "${regview[@]}" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '{ line = $0; sub(/^ +/, "", line) }
      index(line, name "    ") == 1 { sub(/^[^ ]+( [^ ]+)*    REG_[A-Z_]+    /, "", line); print line }'
}
# run COMMANDLINE (Windows): the program's whole exit code, through the
# driver (Wine hands a Linux caller only its lowest 8 bits); its time in
# programs.log.
run() {
  local t out
  t=$(date +%s%N)
  out=$(printf 'run %s\nquit\n' "$(escape "$1")" | wine "$helpers/setup_driver.exe" 2>>"$work/programs.log" | head -n 1 | tr -d '\r')
  echo "$1: $out, $((($(date +%s%N) - t) / 1000000)) ms" >>"$work/programs.log"
  code=${out#ok }
}
# The files below a folder, one relative path a line.
listing() { (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }

# A driver of windows (setup_driver.exe for the setup's, panel_driver.exe for
# the panel's), one at a time, its log in NAME.err.
answer=""
driver_start() {  # driver_start NAME
  coproc DRIVER { cd "$work" && exec wine "$helpers/$1.exe" 2>"$work/$1.err"; }
}
driver_end() { drive quit; wait "$DRIVER_PID" 2>/dev/null; }
drive() {  # drive LINE: the answer without "ok"; a failed command fails the run
  echo "$1" >&"${DRIVER[1]}"
  read -r answer <&"${DRIVER[0]}" || { fail "the driver ended at: $1"; exit 1; }
  answer=${answer%$'\r'}
  [[ $answer == ok* ]] || { fail "driver: $1 -> $answer"; exit 1; }
  answer=${answer#ok}
  answer=${answer# }
}
# expect_texts WHAT PART: the window in front shows PART, at once or after a
# while (a page that is being built, the end of the install).
expect_texts() {
  echo "waitfor $(escape "$2")" >&"${DRIVER[1]}"
  read -r answer <&"${DRIVER[0]}" || { fail "the driver ended at: $1"; exit 1; }
  answer=${answer%$'\r'}
  if [[ $answer == ok ]]; then ok "$1"; else fail "$1: no \"$2\" in ${answer#error not there within 120 s: }"; fi
}

# A program that holds a DLL loaded (dll_by_name --hold) until hold_end.
hold_start() {  # hold_start 32|64 FILE
  rm -f "$work/holder.in" "$work/holder.out"
  mkfifo "$work/holder.in"
  wine "$helpers/dll_by_name-$1.exe" --hold "$2" <"$work/holder.in" >"$work/holder.out" 2>&1 &
  holder_pid=$!
  exec 7>"$work/holder.in"
  for _ in $(seq 1 600); do
    grep -q '^held' "$work/holder.out" && break
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
}
hold_end() { exec 7>&-; wait "$holder_pid" 2>/dev/null; }

# Everything the programs component installs, with its file in the zip.
programs_files=(LICENSE.txt README.txt Tolvex.dll Veltrix_v3-demo.bat Veltrix_v3.exe bin/Tolvex.dll bin/tolvex.exe
  doc/README.ja.md doc/README.md doc/api.md setup.log tolvex-sim.exe uninstall.exe)
zip_file() {  # zip_file INSTALLED_PATH: its counterpart in the zip
  case $1 in
    README.txt | LICENSE.txt) echo "$zip/$1" ;;
    doc/*) echo "$zip/share/doc/Tolvex/${1#doc/}" ;;
    sdk/x86/*) echo "$TOLVEX_ZIP_X86/${1#sdk/x86/}" ;;
    sdk/x64/*) echo "$TOLVEX_ZIP_X64/${1#sdk/x64/}" ;;
    *) echo "$zip/bin/${1##*/}" ;;
  esac
}
check_programs() {  # check_programs EXTRA...: the install folder, with the user's files EXTRA
  local expected f bad=""
  expected=$(printf '%s\n' "${programs_files[@]}" "$@" | LC_ALL=C sort | tr '\n' ' ')
  expect "files in $instw" "$(listing "$inst" | sed 's| sdk/[^ ]*||g')" "$expected"
  for f in "${programs_files[@]}"; do
    [[ $f == setup.log || $f == uninstall.exe ]] && continue
    cmp -s "$inst/$f" "$(zip_file "$f")" || bad+=" $f"
  done
  expect "the installed programs are the zip's ($(basename "$zip"))" "${bad:-none differ}" "none differ"
}
check_shortcuts() {
  local names
  names=$(find "$menu" -mindepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort | tr '\n' '|')
  expect "the Start-menu folder Tolvex" "$names" "API reference.lnk|README.lnk|Uninstall Tolvex.lnk|Veltrix_v3 demo.lnk|Veltrix_v3.lnk|"
  local entry lnk target
  for entry in "Veltrix_v3|$instw\\Veltrix_v3.exe|" "Veltrix_v3 demo|$instw\\Veltrix_v3-demo.bat|" \
               "README|$instw\\README.txt|" "API reference|C:\\windows\\notepad.exe|\"$instw\\doc\\api.md\"" \
               "Uninstall Tolvex|$instw\\uninstall.exe|"; do
    IFS='|' read -r lnk target args <<<"$entry"
    expect "shortcut $lnk" "$(wine "$helpers/shortcut_target-$kind.exe" "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tolvex\\$lnk.lnk" | tr -d '\r')" \
      "target=$target arguments=$args directory=$instw"
  done
}
check_entry() {  # check_entry VERSION COMPONENTS
  local name want
  for want in "DisplayName=Tolvex" "DisplayVersion=$1" "Publisher=The Tolvex developers" \
              "DisplayIcon=$instw\\uninstall.exe,0" "InstallLocation=$instw" \
              "UninstallString=\"$instw\\uninstall.exe\"" "QuietUninstallString=\"$instw\\uninstall.exe\" /S" \
              "NoModify=0x1" "NoRepair=0x1" "TolvexComponents=$2"; do
    name=${want%%=*}
    expect "Apps & features: $name" "$name=$(reg_value "$key" "$name")" "$want"
  done
}
check_estimated_size() {  # check_estimated_size FILE...: EstimatedSize against what is installed
  local kib installed
  kib=$(($(reg_value "$key" EstimatedSize)))
  installed=$(cat "$@" | wc -c)
  installed=$(((installed + 1023) / 1024))
  if (( kib > 0 && kib * 100 >= installed * 95 && kib * 100 <= installed * 105 )); then
    ok "Apps & features: EstimatedSize $kib KiB, installed $installed KiB"
  else
    fail "Apps & features: EstimatedSize $kib KiB, but $installed KiB are installed"
  fi
}
machine() { objdump -f "$1" 2>/dev/null | sed -n 's/.*file format //p'; }
# tolvex through the PATH, as a new command prompt started from an empty folder finds it.
tolvex_on_path() { (cd "$work/empty" && wine cmd /c tolvex --version 2>/dev/null | tr -d '\r'); }
mkdir -p "$work/empty"

if [[ $kind == win32 ]]; then
  # A PATH longer than 1024 characters, and a newer Tolvex.dll of another
  # program in the system folder, before anything else.
  path=$(reg_value "$env_key" PATH)
  for i in $(seq -w 1 40); do path+=";C:\\Tools\\measurement-suite-$i\\bin"; done
  wine reg add "$env_key" /v PATH /t REG_EXPAND_SZ /d "$path" /f >/dev/null 2>&1
  expect "a PATH of more than 1024 characters before the install" "$(( ${#path} > 1024 ))" 1
  cp "$helpers/Tolvex-99.0.0.0.dll" "$drive_c/windows/system32/Tolvex.dll"
fi
snapshot before
setup_w=$(winpath "$TOLVEX_SETUP")
older_w=$(winpath "$TOLVEX_OLDER_SETUP")

if [[ $kind == win64 ]]; then
  # ---- The setup's English texts; cancelled, it installs nothing ------------------
  driver_start setup_driver
  drive "start \"$(escape "$setup_w")\""
  expect "caption" "$answer" "Tolvex $version Setup"
  expect_texts "welcome page in English" "Welcome to Tolvex $version Setup"
  drive "click 1"
  expect_texts "components page: names and defaults in English" \
    "[on] Programs | [on] Tolvex.dll for all programs | [off] Development files | [off] tolvex.exe on the system PATH"
  drive "click 2"
  drive wait; expect "cancelled: exit code" "$answer" 1
  driver_end

  # ---- A switch that names no component ----------------------------------------------
  run "\"$setup_w\" /S /COMPONENTS=programs,sdks"; expect "setup /S /COMPONENTS=programs,sdks: exit code" "$code" 4

  # ---- Silent install with the defaults ---------------------------------------------------
  run "\"$setup_w\" /S"; expect "setup /S: exit code" "$code" 0
  check_programs
  if grep -aq 'level="requireAdministrator"' "$inst/uninstall.exe"; then
    ok "uninstall.exe asks for administrator rights"
  else
    fail "uninstall.exe: no requireAdministrator in its manifest"
  fi
  check_shortcuts
  check_entry "$version" "programs,dll"
  expect "one entry: none in the 32-bit registry view" "$(wine reg query "$key" /reg:32 >/dev/null 2>&1; echo $?)" 1
  check_estimated_size "$inst"/*.* "$inst"/bin/* "$inst"/doc/* "$drive_c"/windows/system32/Tolvex.dll "$drive_c"/windows/syswow64/Tolvex.dll
  expect "System32\\Tolvex.dll: 64-bit, the x64 zip's" "$(machine "$drive_c/windows/system32/Tolvex.dll") $(cmp -s "$drive_c/windows/system32/Tolvex.dll" "$TOLVEX_ZIP_X64/bin/Tolvex.dll" && echo same)" "pei-x86-64 same"
  expect "SysWOW64\\Tolvex.dll: 32-bit, the x86 zip's" "$(machine "$drive_c/windows/syswow64/Tolvex.dll") $(cmp -s "$drive_c/windows/syswow64/Tolvex.dll" "$TOLVEX_ZIP_X86/bin/Tolvex.dll" && echo same)" "pei-i386 same"
  expect "tolvex is not on the PATH by default" "$(tolvex_on_path)" ""

  # ---- Programs that load Tolvex.dll by name, from empty folders -------------------
  start_simulator "$work/sim.out" '^board ' "$TOLVEX_SIM" --address 127.0.0.1 --idn TOLVEX,SETUP-CHECK --quiet \
    || fail "the simulator did not start"
  for bits in 32 64; do
    mkdir -p "$drive_c/program-$bits"
    cp "$helpers/dll_by_name-$bits.exe" "$drive_c/program-$bits/"
    if [[ $bits == 32 ]]; then m=x86; else m=x64; fi
    expect "a $bits-bit program alone in its folder loads Tolvex.dll by name" \
      "$(cd "$drive_c/program-$bits" && wine "dll_by_name-$bits.exe" 127.0.0.1 | tr -d '\r')" \
      "module=C:\\windows\\system32\\Tolvex.dll machine=$m version=Tolvex.dll Rev. $version idn=TOLVEX,SETUP-CHECK"
    rm -rf "$drive_c/program-$bits"
  done
  stop_simulators

  # ---- The panel from its shortcut ---------------------------------------------------------
  driver_start panel_driver
  drive "demo $(escape "$(winpath "$work/panel.out")") cmd /c start \"\" \"$(escape 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tolvex\Veltrix_v3.lnk')\""
  expect "the shortcut Veltrix_v3 opens the panel's window (class Veltrix)" "$answer" "Veltrix by Ormand"
  drive stop; expect "the panel closes from its menu" "$answer" "gone"
  drive wait; expect "the panel's exit code" "$answer" 0
  driver_end

  # ---- Removed again; the older version into a folder of its own, then this ----------
  # one over it: an upgrade in place
  run "$(reg_value "$key" QuietUninstallString)"; expect "silent uninstall: exit code" "$code" 0
  wineserver -w
  if [[ -e $inst ]]; then fail "$instw is still there: $(listing "$inst")"; else ok "$instw is gone"; fi
  install_folder 'C:\Measurement tools'
  run "\"$older_w\" /S /D=$instw"; expect "older setup $older /S /D=$instw: exit code" "$code" 0
  if [[ -f $inst/old-only.txt ]]; then ok "the older version's own file is there"; else fail "no old-only.txt of the older version in $instw"; fi
  echo "my notes" >"$inst/my notes.txt"
  run "\"$setup_w\" /S"; expect "setup /S over $older (upgrade): exit code" "$code" 0
  check_programs "my notes.txt"
  log=$(iconv -f UTF-16 -t UTF-8 "$inst/setup.log" | tr -d '\r')
  expect_in "setup.log: the upgrade" "$log" "replaces Tolvex $older of $instw (its uninstaller ended with 0)"
  check_shortcuts
  check_entry "$version" "programs,dll"

  # ---- Every component, over the same version (a repair), while SysWOW64's ---------
  # Tolvex.dll is an older one in use: it is replaced at the restart.
  cp "$helpers/Tolvex-1.0.0.0.dll" "$drive_c/windows/syswow64/Tolvex.dll"
  hold_start 32 'C:\windows\syswow64\Tolvex.dll'
  expect "an older SysWOW64\\Tolvex.dll is loaded by a running program" "$(tr -d '\r' <"$work/holder.out")" held
  run "\"$setup_w\" /S /COMPONENTS=programs,dll,sdk,path"
  expect "setup /S /COMPONENTS=programs,dll,sdk,path with a DLL in use: exit code (restart needed)" "$code" 3010
  log=$(iconv -f UTF-16 -t UTF-8 "$inst/setup.log" | tr -d '\r')
  expect_in "setup.log: the DLL in use" "$log" "C:\\windows\\SysWOW64\\Tolvex.dll is in use: it is replaced by"
  expect_in "a rename at the restart" "$(reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations)" 'SysWOW64\Tolvex.dll'
  hold_end
  check_entry "$version" "programs,dll,sdk,path"
  sdk_expected=""
  for a in x64 x86; do
    for f in bin/Tolvex.dll include/tolvex.h include/tolvex_codes.h include/tolvex_ext.h lib/Tolvex.def lib/Tolvex.lib \
             lib/cmake/Tolvex/TolvexConfig.cmake lib/cmake/Tolvex/TolvexConfigVersion.cmake \
             lib/cmake/Tolvex/TolvexTargets-release.cmake lib/cmake/Tolvex/TolvexTargets.cmake lib/libTolvex.dll.a \
             lib/pkgconfig/tolvex.pc; do
      sdk_expected+="sdk/$a/$f "
    done
  done
  expect "development files in sdk\\x86 and sdk\\x64" "$(cd "$inst" && find sdk -type f | LC_ALL=C sort | tr '\n' ' ')" "$sdk_expected"
  bad=""
  for f in $sdk_expected; do cmp -s "$inst/$f" "$(zip_file "$f")" || bad+=" $f"; done
  expect "the development files are the zips'" "${bad:-none differ}" "none differ"
  expect "tolvex.exe --version through the PATH in a new cmd /c" "$(tolvex_on_path)" "tolvex 1.0 (Tolvex.dll Rev. $version)"
  restart
  expect "after the restart SysWOW64\\Tolvex.dll is the setup's" \
    "$(cmp -s "$drive_c/windows/syswow64/Tolvex.dll" "$TOLVEX_ZIP_X86/bin/Tolvex.dll" && echo same)" same

  # ---- The older setup over this one refuses ---------------------------------------------
  run "\"$older_w\" /S"; expect "older setup /S over $version: exit code (newer installed)" "$code" 3
  expect "the installed version stays" "$(reg_value "$key" DisplayVersion)" "$version"
  driver_start setup_driver
  drive "start \"$(escape "$older_w")\""
  expect_texts "the refusal, in English" "Tolvex $version is installed, which is newer than this setup ($older)."
  drive "click 1"
  drive wait; expect "older setup over $version, refused in its window: exit code" "$answer" 3
  driver_end

  # ---- Silent uninstall, with the entry's QuietUninstallString, while a running --------
  # program holds the install folder's Tolvex.dll: that one goes at the restart
  hold_start 64 "$instw\\Tolvex.dll"
  quiet=$(reg_value "$key" QuietUninstallString)
  run "$quiet"; expect "$quiet with a file in use: exit code (restart needed)" "$code" 3010
  hold_end
  in_use="Tolvex.dll "
else
  # ---- The setup in Japanese, clicked through, with the PATH component ------------------
  driver_start setup_driver
  drive "start \"$(escape "$setup_w")\" /COMPONENTS=programs,dll,path"
  expect "caption" "$answer" "Tolvex $version セットアップ"
  expect_texts "welcome page in Japanese" "Tolvex $version セットアップへようこそ"
  drive "click 1"
  expect_texts "components page in Japanese, as /COMPONENTS= chose" \
    "[on] プログラム | [on] 全プログラム用の Tolvex.dll | [off] 開発用ファイル | [on] tolvex.exe をシステムの PATH に追加"
  drive "click 1"
  expect_texts "folder page" "$instw"
  drive "click 1"
  expect_texts "finish page: the newer Tolvex.dll is kept" \
    "C:\\windows\\system32 には既により新しい Tolvex.dll（99.0.0.0）があったため、そのまま残しました。"
  drive "click 1"
  drive wait; expect "setup in Japanese: exit code" "$answer" 0
  check_programs
  log=$(iconv -f UTF-16 -t UTF-8 "$inst/setup.log" | tr -d '\r')
  expect_in "setup.log: the newer Tolvex.dll is kept" "$log" \
    "kept C:\\windows\\system32\\Tolvex.dll: its version 99.0.0.0 is newer than"
  expect "the newer System32\\Tolvex.dll stays" "$(cmp -s "$drive_c/windows/system32/Tolvex.dll" "$helpers/Tolvex-99.0.0.0.dll" && echo same)" same
  check_shortcuts
  check_entry "$version" "programs,dll,path"
  expect "no record of a system DLL: the one there is not the setup's" "$(reg_value "$key" TolvexSystemDll32)" ""
  check_estimated_size "$inst"/*.* "$inst"/bin/* "$inst"/doc/*
  expect "the long PATH, with the folder of tolvex.exe at its end" "$(reg_value "$env_key" PATH)" "$path;$instw\\bin"

  # ---- The uninstaller in Japanese ---------------------------------------------------------------
  echo "my notes" >"$inst/my notes.txt"
  drive "start $(escape "$(reg_value "$key" UninstallString)")"
  expect_texts "uninstaller's welcome page in Japanese" "Tolvex $version アンインストールへようこそ"
  drive "click 1"
  expect_texts "uninstaller's last page: the user's file is left" \
    "$instw にはセットアップがインストールしていないファイルがあるため、それらは残しました。"
  drive "click 1"
  drive wait; expect "uninstaller: exit code" "$answer" 0
  driver_end
fi

# ---- After the uninstall -------------------------------------------------------------------
# (once every program has ended: the copy of uninstall.exe that removes it)
wineserver -w
expect "left in the install folder until a restart" "$(listing "$inst")" "${in_use:-}my notes.txt "
if [[ -d $menu ]]; then fail "the Start-menu folder is still there"; else ok "the Start-menu folder is gone"; fi
expect "the Apps & features entry is gone" "$(wine reg query "$key" "${regview[@]}" >/dev/null 2>&1; echo $?)" 1
restart
snapshot after
left=./${inst#"$drive_c"/}
expect "files after the uninstall and a restart: only the user's file and its folder more" \
  "$(diff "$work/before.files" "$work/after.files" | grep '^[<>]' | tr '\n' '|')" \
  "> d $left|> f $left/my notes.txt|"
expect "file contents after the uninstall: only the user's file more" \
  "$(diff "$work/before.sums" "$work/after.sums" | grep '^[<>]' | sed 's/^\(.\) [0-9a-f]*  /\1 /' | tr '\n' '|')" \
  "> $left/my notes.txt|"
expect "registry after the uninstall and a restart: as before" \
  "$(diff "$work/before.registry" "$work/after.registry" | grep '^[<>]' | head -20 | tr '\n' '|')" ""

echo "windows_setup.$kind: $passed passed, $failed failed, $(($(date +%s) - started)) s"
if (( failed == 0 )); then rm -rf "$WINEPREFIX"; fi
(( failed == 0 ))
