#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

#ifdef MIRAVA_SANITIZED

// The sanitizer replaces the heap functions itself: what the allocator reports instead.
std::int64_t HeapAllocations() {
    return 0;
}

std::int64_t HeapBytesInUse() {
    const struct mallinfo2 heap = mallinfo2();
    // Bytes in use in the ordinary heap plus those in blocks mapped separately.
    return static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
}

#else

// The C library's own heap functions, under the names it exports them by for replacements.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void* __libc_valloc(std::size_t);
extern "C" void* __libc_pvalloc(std::size_t);
extern "C" void __libc_free(void*);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Per thread, so that a detection thread's work does not count against the ticks.
thread_local std::int64_t t_nAllocations = 0;
// Shared by all threads, since one thread may free what another took. Relaxed order is enough
// because only the sum matters.
std::atomic<std::int64_t> g_nBytesInUse{0};

// A failed attempt still counts as an allocation but adds no bytes. The usable size may exceed the
// size asked for; it is used because free() learns only the pointer, and both sides must agree.
void* Taken(void* p) {
    ++t_nAllocations;
    if (p != nullptr)
        g_nBytesInUse.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                                std::memory_order_relaxed);
    return p;
}

// Has to run while the block is still allocated, because its size is read from the block.
void GivenBack(void* p) {
    if (p != nullptr)
        g_nBytesInUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                                std::memory_order_relaxed);
}

} // namespace

std::int64_t HeapAllocations() {
    return t_nAllocations;
}

std::int64_t HeapBytesInUse() {
    return g_nBytesInUse.load(std::memory_order_relaxed);
}

extern "C" void* malloc(std::size_t nBytes) {
    return Taken(__libc_malloc(nBytes));
}

extern "C" void* calloc(std::size_t nCount, std::size_t nBytes) {
    return Taken(__libc_calloc(nCount, nBytes));
}

extern "C" void* realloc(void* p, std::size_t nBytes) {
    // Counted as giving the old block back and taking the new one; a failed reallocation keeps
    // the old block.
    GivenBack(p);
    void* pNew = __libc_realloc(p, nBytes);
    // In glibc, realloc(p, 0) frees the block and returns null. The test for nBytes keeps that
    // case from being counted as a block still held.
    if (pNew == nullptr && p != nullptr && nBytes != 0)
        return Taken(p);
    return Taken(pNew);
}

extern "C" void free(void* p) {
    GivenBack(p);
    __libc_free(p);
}

extern "C" int posix_memalign(void** pp, std::size_t nAlignment, std::size_t nBytes) {
    void* p = Taken(__libc_memalign(nAlignment, nBytes));
    if (p == nullptr)
        return ENOMEM;
    *pp = p;
    return 0;
}

extern "C" void* aligned_alloc(std::size_t nAlignment, std::size_t nBytes) {
    return Taken(__libc_memalign(nAlignment, nBytes));
}

extern "C" void* memalign(std::size_t nAlignment, std::size_t nBytes) {
    return Taken(__libc_memalign(nAlignment, nBytes));
}

extern "C" void* valloc(std::size_t nBytes) {
    return Taken(__libc_valloc(nBytes));
}

extern "C" void* pvalloc(std::size_t nBytes) {
    return Taken(__libc_pvalloc(nBytes));
}

#endif
