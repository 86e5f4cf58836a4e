#!/usr/bin/env bash
# Builds Tolvex.dll for 32 and 64 bits with MinGW-w64 and runs the Windows
# tests under Wine (a 32-bit prefix for i686, a 64-bit one for x86_64) against
# simulators that run natively on loopback. The integration tests also run
# natively first, against the same simulators, so all three runs must agree.
# Installs what it needs with apt-get (as root, on Debian 12). Exit status is
# non-zero when any step or test fails; the last line sums up.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TOLVEX_WINDOWS_BUILD_DIR:-$root/build/windows}
jobs=$(nproc)
started=$(date +%s)
mkdir -p "$build"

step() { printf '== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

# ---- Tools -----------------------------------------------------------------
packages=(cmake ninja-build g++ libgtest-dev googletest iproute2
          g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
          binutils-mingw-w64-x86-64 wine wine32:i386 wine64 xvfb locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} )); then
  step "installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then dpkg --add-architecture i386; fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ---- Builds ----------------------------------------------------------------
step "native build: simulator and the integration tests"
cmake -S "$root" -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTOLVEX_BUILD_TESTS=ON -DTOLVEX_WINDOWS_NATIVE_COMPARISON=ON >"$build/linux-configure.log" || { cat "$build/linux-configure.log"; exit 1; }
cmake --build "$build/linux" -j "$jobs" --target tolvex-sim board_service_tests namespace_tests panel_wine_tests
sim_program=$build/linux/sim/tolvex-sim
native_tests=$build/linux/tests/windows/board_service_tests
native_namespace_tests=$build/linux/tests/windows/namespace_tests
panel_wine_tests=$build/linux/tests/panel_win32/panel_wine_tests

arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  toolchain=$root/cmake/mingw-w64-$arch.cmake
  gtest=$build/gtest-$arch
  if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
    step "GoogleTest for $arch"
    cmake -S /usr/src/googletest -B "$build/gtest-$arch-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$build/gtest-$arch-build" -j "$jobs" >/dev/null
    cmake --install "$build/gtest-$arch-build" >/dev/null
  fi
  step "Windows build: $arch"
  cmake -S "$root/tests/windows" -B "$build/$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$gtest" >"$build/$arch-configure.log" \
    || { cat "$build/$arch-configure.log"; exit 1; }
  cmake --build "$build/$arch" -j "$jobs"
done

# ---- Simulators ------------------------------------------------------------
# Each on an address of its own in one 127.61.N.0/24 (N chosen per start, so
# that runs on one machine do not meet), board port 10001 (the library's
# default). Host 5 has no simulator: connects there are refused.
declare -A sim_host=([board]=1 [drip]=2 [silent]=3 [closing]=4 [refusal]=6 [module]=7)
declare -A sim_args=(
  [board]="--input2 0x5A --input3 0xA5 --block-body A\\r\\nBC --digital-inputs 0xA5"
  [drip]="--board-fault drip:15 --input3 0xA5"
  [silent]="--board-fault silent"
  [closing]="--board-fault close:5"
  [refusal]="--board-fault n"
  [module]="--no-board --module --pins-value 0x2A --pins-status 7"
)

sim_pids=()
limit_namespaces=()
work=$(mktemp -d /tmp/tolvex-windows.XXXXXX)
stop_sims() {
  local pid
  for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  sim_pids=()
}
stop_wine() {
  local prefix
  for prefix in "$work"/prefix-*; do
    [[ -d $prefix ]] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
}
xvfb_pid=""
cleanup() {
  local ns
  stop_sims
  stop_wine
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  for ns in "${limit_namespaces[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts every simulator with its log in $1; returns once each has said that
# it listens. A network whose addresses are taken is given up for another.
start_sims() {
  local logs=$1 name net attempt deadline up
  export TOLVEX_SIM_LOGS=$logs
  for attempt in 1 2 3 4 5 6 7 8; do
    net=127.61.$(( RANDOM % 254 + 1 ))
    rm -rf "$logs"
    mkdir -p "$logs"
    for name in "${!sim_host[@]}"; do
      # shellcheck disable=SC2086
      "$sim_program" --address "$net.${sim_host[$name]}" ${sim_args[$name]} \
        --firmware-version "VER 2.15 BUILD 0042X" --log "$logs/$name.log" >"$logs/$name.out" 2>&1 &
      sim_pids+=($!)
    done
    deadline=$(( $(date +%s) + 10 ))
    up=1
    for name in "${!sim_host[@]}"; do
      # The board service says "board ADDRESS PORT fault=..."; the module its pin service last.
      until grep -qE "^(board .* fault=|module-pins )" "$logs/$name.out" 2>/dev/null; do
        if grep -q "Address already in use" "$logs/$name.out" 2>/dev/null; then up=0; break 2; fi
        if (( $(date +%s) > deadline )); then echo "simulator $name did not start:"; cat "$logs/$name.out"; exit 1; fi
        sleep 0.05
      done
    done
    if (( up )); then
      export TOLVEX_SIM_BOARD=$net.1 TOLVEX_SIM_DRIP=$net.2 TOLVEX_SIM_SILENT=$net.3 TOLVEX_SIM_CLOSING=$net.4 \
        TOLVEX_SIM_REFUSING=$net.5 TOLVEX_SIM_REFUSAL=$net.6 TOLVEX_SIM_MODULE=$net.7
      return
    fi
    stop_sims
  done
  echo "no free simulator network in 127.61.0.0/16"
  exit 1
}

passed=0
failed=0
skipped=0

# Runs COMMAND in the network namespaces of scripts/netns-run.sh: two
# networks, the first with a module that never answers discovery and the
# extra address 10.201.1.50, the second with module 02-10-20-30-40-02.
namespace_run() {  # namespace_run NAME COMMAND...
  local name=$1 rc=0
  shift
  bash "$root/scripts/netns-run.sh" --networks 2 --sim "$sim_program" \
    --sim-args 1 "--module-silent" --sim-args 2 "--pins-value 85 --pins-status 7" \
    --address 1 10.201.1.50 --log-dir "$work/ns-$name" -- timeout 300 "$@" >"$work/ns-$name.out" 2>&1 || rc=$?
  if (( rc == 77 )); then
    skipped=$(( skipped + 1 ))
    echo "namespace tests ($name): skipped: $(grep -m1 skipped "$work/ns-$name.out")"
  elif (( rc == 0 )); then
    passed=$(( passed + 1 ))
    grep -E "^\[ *PASSED" "$work/ns-$name.out" | sed "s/^/namespace tests ($name): /"
  else
    failed=$(( failed + 1 ))
    echo "namespace tests ($name): FAILED"
    cat "$work/ns-$name.out"
  fi
}
count_ctest() {  # adds the counts of a ctest run (its output in $1)
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$1" | tail -n 1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$(( failed + BASH_REMATCH[1] ))
    passed=$(( passed + BASH_REMATCH[2] - BASH_REMATCH[1] ))
  else
    failed=$(( failed + 1 ))
  fi
}

# Runs COMMAND (a gtest program and its leading arguments) in a namespace of
# its own whose loopback and one adapter carry 20 addresses, then 21: the
# interface list takes 20 and refuses more. Nothing is sent there.
interface_limit_run() {  # interface_limit_run NAME COMMAND...
  local name=$1 ns="tvwl$$-$1" rc=0 i
  shift
  if [[ $(id -u) -ne 0 ]] || ! ip netns add "$ns" 2>/dev/null; then
    skipped=$(( skipped + 1 ))
    echo "interface limit ($name): skipped: network namespaces need root"
    return
  fi
  limit_namespaces+=("$ns")
  ip -n "$ns" link set lo up
  ip -n "$ns" link add a0 type veth peer name b0
  ip -n "$ns" link set a0 up
  ip -n "$ns" link set b0 up
  for i in $(seq 1 19); do ip -n "$ns" addr add "10.202.0.$i/24" dev a0; done
  TOLVEX_NS_INTERFACES=20 ip netns exec "$ns" timeout 300 "$@" --gtest_filter='InterfaceLimit.*' >"$work/limit-$name.out" 2>&1 || rc=1
  ip -n "$ns" addr add 10.202.0.20/24 dev a0
  TOLVEX_NS_INTERFACES=21 ip netns exec "$ns" timeout 300 "$@" --gtest_filter='InterfaceLimit.*' >>"$work/limit-$name.out" 2>&1 || rc=1
  ip netns delete "$ns"
  if (( rc == 0 )) && (( $(grep -c "^\[       OK \] InterfaceLimit" "$work/limit-$name.out") == 2 )); then
    passed=$(( passed + 1 ))
    echo "interface limit ($name): 20 interfaces taken, 21 refused"
  else
    failed=$(( failed + 1 ))
    echo "interface limit ($name): FAILED"
    cat "$work/limit-$name.out"
  fi
}

# Wine programs in a namespace: the prefix's wineserver must be started there,
# so the one of the machine's own namespace is ended first (and waited for).
# The namespace tests refuse to send unless the adapters are the namespace's.
in_namespace_wine() {  # in_namespace_wine PROGRAM ARGS...; inside the namespace
  wine "$@"
  local rc=$?
  wineserver -k 2>/dev/null
  wineserver -w
  return $rc
}
export -f in_namespace_wine

# The panel Veltrix_v3.exe under Wine (tests/panel_win32): a display of its
# own (Xvfb, no window manager: the prefix's windows are unmanaged, so that
# closing one does not wait for a manager), code page 932 from a ja_JP locale
# made here, and the namespace lab for the search by MAC. The wineserver
# starts inside the namespace.
panel_run() {  # panel_run ARCH
  local arch=$1 rc=0
  if [[ -z ${DISPLAY:-} || -z $xvfb_pid ]]; then
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$work/display")"
  fi
  [[ -d $build/locale/ja_JP.UTF-8 ]] || { mkdir -p "$build/locale"; localedef -i ja_JP -f UTF-8 "$build/locale/ja_JP.UTF-8"; }
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  LOCPATH=$build/locale LANG=ja_JP.UTF-8 TOLVEX_PANEL_DIR=$build/$arch/panel \
    bash "$root/scripts/netns-run.sh" --networks 1 --sim "$sim_program" --log-dir "$work/ns-panel-$arch" \
    -- timeout 300 "$panel_wine_tests" >"$work/panel-$arch.out" 2>&1 || rc=$?
  wineserver -k 2>/dev/null || true
  wineserver -w
  if (( rc == 77 )); then
    skipped=$(( skipped + 1 ))
    echo "panel under Wine ($arch): skipped: $(grep -m1 skipped "$work/panel-$arch.out")"
  elif (( rc == 0 )); then
    passed=$(( passed + 1 ))
    grep -E "^\[ *(PASSED|SKIPPED) " "$work/panel-$arch.out" | sed "s/^/panel under Wine ($arch): /"
  else
    failed=$(( failed + 1 ))
    echo "panel under Wine ($arch): FAILED"
    cat "$work/panel-$arch.out"
  fi
}

# ---- Native run ------------------------------------------------------------
step "integration tests, native"
start_sims "$work/logs-native"
if timeout 300 "$native_tests" >"$work/native.out" 2>&1; then passed=$(( passed + 1 )); else failed=$(( failed + 1 )); fi
grep -E "^\[ *(PASSED|FAILED|  SKIPPED) " "$work/native.out" || cat "$work/native.out"
grep -q "FAILED" "$work/native.out" && cat "$work/native.out"
stop_sims
step "namespace tests, native"
namespace_run native "$native_namespace_tests"
interface_limit_run native "$native_namespace_tests"

# ---- Wine runs -------------------------------------------------------------
export WINEDEBUG=-all
for arch in "${arches[@]}"; do
  if [[ $arch == i686 ]]; then winearch=win32; else winearch=win64; fi
  export WINEPREFIX=$work/prefix-$arch WINEARCH=$winearch
  step "Wine prefix ($winearch)"
  boot_start=$(date +%s%N)
  # No Mono or Gecko: nothing here needs them, and their installer would ask.
  WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot -i >"$work/wineboot-$arch.out" 2>&1 \
    || { echo "wineboot failed:"; cat "$work/wineboot-$arch.out"; exit 1; }
  wineserver -w
  echo "wineboot -i: $(( ($(date +%s%N) - boot_start) / 1000000 )) ms"

  step "Windows tests under Wine, $arch"
  start_sims "$work/logs-$arch"
  ctest --test-dir "$build/$arch" --output-on-failure --timeout 300 >"$work/ctest-$arch.out" 2>&1 || true
  grep -E "Test +#|tests passed|FAILED|Failure" "$work/ctest-$arch.out" || true
  grep -q "tests failed out of" "$work/ctest-$arch.out" && ! grep -q " 0 tests failed" "$work/ctest-$arch.out" \
    && cat "$work/ctest-$arch.out"
  count_ctest "$work/ctest-$arch.out"
  stop_sims

  step "namespace tests under Wine, $arch"
  wineserver -k 2>/dev/null || true
  wineserver -w
  namespace_run "$arch" bash -c 'in_namespace_wine "$@"' - "$build/$arch/namespace_tests.exe"
  interface_limit_run "$arch" bash -c 'in_namespace_wine "$@"' - "$build/$arch/namespace_tests.exe"

  step "panel under Wine, $arch"
  panel_run "$arch"
done

step "done"
echo "windows: $passed passed, $failed failed, $skipped skipped"
(( failed == 0 ))
