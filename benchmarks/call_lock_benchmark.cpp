// The cost of the call lock when only one thread calls: the lock and unlock
// pair alone, the cheapest export (En_Get_PortNo: the lock around one read),
// and for comparison the same read through a function that takes no lock.
// A board exchange takes about 100 µs on loopback (exchange_benchmark).
#include <benchmark/benchmark.h>

#include "call_lock.h"
#include "link.h"
#include "tolvex.h"

namespace {

__attribute__((noinline)) int ReadPortNoWithoutLock() { return tolvex::PortNo; }

void BM_LockAndUnlock(benchmark::State &state) {
    for (auto _ : state) {
        tolvex::LockCalls();
        tolvex::UnlockCalls();
    }
}
BENCHMARK(BM_LockAndUnlock);

void BM_ExportWithLock(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(En_Get_PortNo());
}
BENCHMARK(BM_ExportWithLock);

void BM_SameReadWithoutLock(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadPortNoWithoutLock());
}
BENCHMARK(BM_SameReadWithoutLock);

}  // namespace

BENCHMARK_MAIN();
