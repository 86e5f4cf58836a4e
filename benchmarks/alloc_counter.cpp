/*
 * Puts counting wrappers in front of glibc's allocator; the counter only grows, so a caller
 * subtracts two ThisThread() readings taken on the same thread.
 */
#include "alloc_counter.h"

#include <cstddef>

extern "C" {
// Forwarding to malloc itself would re-enter the wrapper below; these blocks stay glibc's, so free
// needs no wrapper.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
// Initial-exec TLS in the executable: reading it never allocates.
thread_local unsigned long long allocations = 0;
}  // namespace

unsigned long long alloccount::ThisThread() { return allocations; }

extern "C" {

void *malloc(std::size_t size) {
    ++allocations;
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}

void *realloc(void *block, std::size_t size) {
    // Counts every call, even one that resizes in place or fails.
    ++allocations;
    return __libc_realloc(block, size);
}

void *memalign(std::size_t alignment, std::size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) {
    // Bypasses the memalign wrapper, which would count twice.
    ++allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    ++allocations;
    void *block = __libc_memalign(alignment, size);
    // The error is returned, with *out left unwritten.
    if (block == nullptr) return 12;  // ENOMEM
    *out = block;
    return 0;
}

}  // extern "C"
