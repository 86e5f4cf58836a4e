#!/usr/bin/env bash
# Prints the exchange benchmark's tables (docs/measurements.md): for every export
# family the call time through the library beside a raw blocking socket
# client, a raw client that follows the library's read rule, and pyvisa with
# pyvisa-py (a new session per call, one session kept open), in interleaved
# rounds with medians and spread; heap allocations per call; block
# throughput; system calls per call (benchmarks/count-syscalls.sh); the
# library's sustained calls per second on loopback and, as root, between two
# network namespaces over a veth pair; the .NET package's Board.Query under
# Mono beside a bare P/Invoke of En_SendRecvStr (benchmarks/dotnet).
#
#   scripts/bench-report.sh
#
# BENCH_ROUNDS            interleaved rounds (default 7)
# BENCH_BATCH_SECONDS     time of one batch of calls (default 0.25)
# BENCH_SUSTAIN_SECONDS   sustained run per family on loopback (default 10)
# BENCH_VETH_SECONDS      sustained run between namespaces (default 75, root only; 0: none)
# BENCH_SYSCALLS=0        leave out the system call count (it takes a few minutes)
# Preset bench (Release), build folder build/bench.
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
build=$tolvex_root/build/bench
bin=$build/benchmarks

need_build_packages
need_packages strace python3-pyvisa python3-pyvisa-py
need_dotnet_packages
build_preset bench bench_board exchange_benchmark dotnet_query_overhead Tolvex >/dev/null

syscalls=()
if [ "${BENCH_SYSCALLS:-1}" != 0 ]; then
  bash "$tolvex_root/benchmarks/count-syscalls.sh" "$bin" "$build/syscalls.txt" >/dev/null
  syscalls=(--syscalls "$build/syscalls.txt")
fi
# Debian's Python: the one with python3-pyvisa and python3-pyvisa-py.
/usr/bin/python3 "$tolvex_root/benchmarks/exchange_bench.py" --bin "$bin" --rounds "${BENCH_ROUNDS:-7}" \
  --batch "${BENCH_BATCH_SECONDS:-0.25}" --sustain "${BENCH_SUSTAIN_SECONDS:-10}" \
  --veth "${BENCH_VETH_SECONDS:-75}" "${syscalls[@]}" --json "$build/exchange.json"
echo
# The package loads the library named by TOLVEX_LIBRARY, the bare P/Invoke
# "libTolvex.so.3" from LD_LIBRARY_PATH: the same file.
TOLVEX_LIBRARY=$build/library/libTolvex.so.3 LD_LIBRARY_PATH=$build/library \
  mono "$bin/dotnet/QueryOverhead.exe" --bench-board "$bin/bench_board" --rounds "${BENCH_ROUNDS:-7}" \
  --batch "${BENCH_BATCH_SECONDS:-0.25}"
