#!/usr/bin/env bash
# Prints the exchange benchmark's tables (the README's): for every export
# family the call time through the library beside a raw blocking socket
# client, a raw client that follows the library's read rule, and pyvisa with
# pyvisa-py (a new session per call, one session kept open), in interleaved
# rounds with medians and spread; heap allocations per call; block
# throughput; system calls per call (benchmarks/count-syscalls.sh); the
# library's sustained calls per second on loopback and, as root, between two
# network namespaces over a veth pair.
#
#   scripts/bench-report.sh
#
# BENCH_ROUNDS            interleaved rounds (default 7)
# BENCH_BATCH_SECONDS     time of one batch of calls (default 0.25)
# BENCH_SUSTAIN_SECONDS   sustained run per family on loopback (default 10)
# BENCH_VETH_SECONDS      sustained run between namespaces (default 75, root only; 0: none)
# BENCH_SYSCALLS=0        leave out the system call count (it takes a few minutes)
# TOLVEX_BENCH_BUILD_DIR  build folder (default build/bench, Release)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${TOLVEX_BENCH_BUILD_DIR:-$root/build/bench}

bash scripts/install-build-deps.sh
extra=()
for p in strace python3-pyvisa python3-pyvisa-py; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extra+=("$p")
done
if [ ${#extra[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${extra[@]}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_BENCHMARKS=ON \
  -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_PANEL=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_board exchange_benchmark >/dev/null
bin=$build/benchmarks

syscalls=()
if [ "${BENCH_SYSCALLS:-1}" != 0 ]; then
  bash benchmarks/count-syscalls.sh "$bin" "$build/syscalls.txt" >/dev/null
  syscalls=(--syscalls "$build/syscalls.txt")
fi
/usr/bin/python3 benchmarks/exchange_bench.py --bin "$bin" --rounds "${BENCH_ROUNDS:-7}" \
  --batch "${BENCH_BATCH_SECONDS:-0.25}" --sustain "${BENCH_SUSTAIN_SECONDS:-10}" \
  --veth "${BENCH_VETH_SECONDS:-75}" "${syscalls[@]}" --json "$build/exchange.json"
