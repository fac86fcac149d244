/*
 * These definitions take the place of the C library's allocation functions, add one to the calling
 * thread's count and pass the request on to glibc, so two readings subtracted give the allocations
 * made in between.
 */
#include "HeapCounter.h"

#include <cerrno>
#include <cstddef>

// glibc's own entry points: calling malloc from its replacement would recurse without end.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);

namespace {

// Per thread, so that a detection thread's work does not count against the ticks.
thread_local std::int64_t t_nAllocations = 0;

} // namespace

std::int64_t HeapAllocations() {
    return t_nAllocations;
}

// A failed request counts too. free needs no replacement, as the blocks still come from glibc's
// heap.
extern "C" void* malloc(std::size_t nBytes) {
    ++t_nAllocations;
    return __libc_malloc(nBytes);
}

extern "C" void* calloc(std::size_t nCount, std::size_t nBytes) {
    ++t_nAllocations;
    return __libc_calloc(nCount, nBytes);
}

// Counts one even when the block is resized in place.
extern "C" void* realloc(void* p, std::size_t nBytes) {
    ++t_nAllocations;
    return __libc_realloc(p, nBytes);
}

extern "C" int posix_memalign(void** pp, std::size_t nAlignment, std::size_t nBytes) {
    ++t_nAllocations;
    void* p = __libc_memalign(nAlignment, nBytes);
    // Failure is reported by the return value, and *pp stays untouched.
    if (p == nullptr)
        return ENOMEM;
    *pp = p;
    return 0;
}

extern "C" void* aligned_alloc(std::size_t nAlignment, std::size_t nBytes) {
    ++t_nAllocations;
    return __libc_memalign(nAlignment, nBytes);
}

extern "C" void* memalign(std::size_t nAlignment, std::size_t nBytes) {
    ++t_nAllocations;
    return __libc_memalign(nAlignment, nBytes);
}
