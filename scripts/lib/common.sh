# shellcheck shell=bash
# Shell helpers shared by the project's scripts: source this file.
#
#   tolvex_root                       the source tree
#   need_packages PACKAGE...          installs the Debian packages that are missing
#   need_build_packages, need_serve_packages, need_serve_test_packages, need_lint_packages,
#   need_panel_packages, need_python_packages, need_fuzz_packages, need_windows_packages,
#   need_packaging_packages, need_dotnet_packages
#   build_preset PRESET [TARGET...]   configures and builds one preset of CMakePresets.json
#   step TEXT                         prints "== TEXT"
#   run_each JOBS FUNCTION ITEM...    runs FUNCTION ITEM for every item, JOBS at a time
#   wait_for_line FILE PATTERN PID    waits for a program's ready line
#   stop_jobs PID...                  ends those of the shell's background jobs that still run
#   start_time PID                    when a process started, to tell it from a later one of that pid
#   version_number VERSION            "3.97.F.02" as the numbers of the DLL's FILEVERSION: "3.97.15.2"

tolvex_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

step() { echo "== $*"; }

# need_packages PACKAGE...: installs those of the packages that are not
# installed yet with apt-get (as root, or through sudo), waiting for other
# apt runs on the machine. A PACKAGE:i386 adds the i386 architecture first.
# Does nothing, and needs no rights, when everything is there.
need_packages() {
  local missing=() p sudo=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing ${missing[*]}"
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

# Compiler, CMake, GoogleTest, Google Benchmark and the namespace tools: the
# library, the simulator and their tests (valgrind for test-valgrind.sh, locales
# for the tool's EUC-JP terminal test, nftables and vde2 for the lossy network
# lab, scripts/lossy-lab.sh); help2man for the programs' manual pages,
# bash-completion for the test of the tool's completion, strace for the test
# that an untraced library opens nothing; the linters of the tests lint and
# format.
need_build_packages() {
  need_packages build-essential cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
    iproute2 valgrind locales nftables vde2 help2man bash-completion strace
  need_serve_packages
  need_lint_packages
}

# What the build of tolvex serve takes: nlohmann-json3-dev, and npm, which
# installs the page's chart library from the npm registry (the build runs
# npm ci in tool/serve/page). An npm that came with Node.js is kept.
need_serve_packages() {
  need_packages nlohmann-json3-dev
  command -v npm >/dev/null || need_packages nodejs npm
}

# The tests of tolvex serve: Debian's chromium (driven by playwright-core from
# the npm registry, tests/serve/package.json) and Debian's prometheus.
need_serve_test_packages() {
  need_serve_packages
  need_packages chromium prometheus
}

# clang-format (14, as .clang-format is written for) for scripts/format.sh and
# the ctest format, shellcheck and flake8 for the ctests lint.shell and
# lint.python.
need_lint_packages() {
  need_packages clang-format shellcheck flake8
}

# Qt 6 Widgets for the panel, Japanese fonts, Xvfb, and xdotool and
# ImageMagick for the pictures of the Win32 face under Wine.
need_panel_packages() {
  need_build_packages
  need_packages qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev libegl-dev libvulkan-dev \
    libxkbcommon-dev fonts-ipafont-gothic fonts-noto-cjk fontconfig xvfb xauth xdotool imagemagick
}

# The interpreter with venv, setuptools and wheel to build the Python package
# without a package index, pytest and mypy to test it.
need_python_packages() {
  need_packages python3 python3-venv python3-setuptools python3-wheel python3-pytest python3-mypy
}

# Mono (mcs, the .NET Framework 4.6.2 reference assemblies, xbuild) for the
# .NET package, NUnit 2.6 for its tests, NuGet to read the .nupkg back.
need_dotnet_packages() {
  need_packages mono-devel mono-xbuild nunit-console libnunit-cil-dev nuget
}

# clang with libFuzzer and the sanitizer runtimes, llvm-cov for coverage.
need_fuzz_packages() {
  need_packages cmake ninja-build clang libclang-rt-dev llvm
  need_serve_packages  # the preset builds the tool too
}

# MinGW-w64 (posix thread model) for both architectures, GoogleTest's
# sources to build it with them, Wine with its 32-bit half; Xvfb and the
# locale sources (a ja_JP locale) for the Win32 panel under Wine.
need_windows_packages() {
  need_build_packages
  need_packages googletest g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine32:i386 wine64 xvfb locales
}

# What scripts/package.sh needs besides the builds: dpkg-dev and lintian for
# the Debian packages (lintian reads the manual pages with man-db), zip,
# LLVM 19's llvm-dlltool for Tolvex.lib (older ones fail a 32-bit /SAFESEH link)
# and NSIS (makensis) for the Windows setup.
need_packaging_packages() {
  need_build_packages
  need_packages dpkg-dev lintian man-db file zip unzip llvm-19 nsis
}

# build_preset PRESET [TARGET...]: configures the preset (into build/PRESET)
# and builds it, all of it or the targets given. TOLVEX_WARNINGS_AS_ERRORS=ON
# in the environment (test-all.sh) makes any compiler warning an error.
build_preset() {
  local preset=$1
  shift
  local targets=() options=() out
  [ $# -eq 0 ] || targets=(--target "$@")
  [ -z "${TOLVEX_WARNINGS_AS_ERRORS:-}" ] || options=(-DTOLVEX_WARNINGS_AS_ERRORS="$TOLVEX_WARNINGS_AS_ERRORS")
  out=$(cd "$tolvex_root" && cmake --preset "$preset" "${options[@]}" 2>&1) || { echo "$out" >&2; return 1; }
  (cd "$tolvex_root" && cmake --build --preset "$preset" "${targets[@]}")
}

# run_each JOBS FUNCTION ITEM...: runs FUNCTION ITEM for every item in the
# background, at most JOBS at a time, and waits until all have ended. The
# functions report their outcome in files of their own; exit codes are ignored.
run_each() {
  local jobs=$1 fn=$2 running=0 item
  shift 2
  for item in "$@"; do
    "$fn" "$item" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
}

# wait_for_line FILE PATTERN PID: waits up to 5 s until FILE holds a line
# matching the grep PATTERN, or process PID has ended. True when the line is there.
wait_for_line() {
  local file=$1 pattern=$2 pid=$3
  for _ in $(seq 1 500); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  grep -q "$pattern" "$file" 2>/dev/null
}

# stop_jobs PID...: sends SIGTERM to each PID that is a background job of this
# shell still running. The pid of a job that has ended is left alone: the shell
# has reaped it, and on a busy machine (pid_max 32768 with few cores) another
# program, or a thread of one, may carry that number a few seconds later.
stop_jobs() {
  local running pid
  running=" $(jobs -rp | tr '\n' ' ') "
  for pid in "$@"; do
    if [[ $running == *" $pid "* ]]; then kill "$pid" 2>/dev/null || true; fi
  done
}

# start_time PID: when process PID started (clock ticks since boot), or nothing
# when it does not run. A pid with its start time names one process for good.
start_time() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo "${fields[19]}"
}

# version_number VERSION: MAJOR.MINOR.REVISION.BUILD ("3.97.F.02") as four
# numbers ("3.97.15.2"), the revision letter a base-36 digit, as
# cmake/TolvexVersion.cmake makes the DLL's numeric FILEVERSION. Fails on
# any other form.
version_number() {
  local digits=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ before
  [[ $1 =~ ^([0-9]+)\.([0-9]+)\.([0-9A-Z])\.([0-9][0-9])$ ]] || return 1
  before=${digits%%"${BASH_REMATCH[3]}"*}
  echo "${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${#before}.$((10#${BASH_REMATCH[4]}))"
}
