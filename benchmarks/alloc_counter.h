// Heap allocations counted per thread: malloc, calloc, realloc and the
// aligned forms are interposed in the benchmark program (operator new goes
// through malloc), each counting one allocation on the calling thread.
#ifndef TOLVEX_BENCH_ALLOC_COUNTER_H
#define TOLVEX_BENCH_ALLOC_COUNTER_H

namespace alloccount {

// Allocations made so far on the calling thread.
unsigned long long ThisThread();

}  // namespace alloccount

#endif
