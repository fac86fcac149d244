#pragma once

#include <cstdint>

// What the program takes from the heap, counted by replacing malloc, free and their relatives
// (the aligned allocations OpenCV's images come from included) with versions that count and
// pass on to the C library's own. Only programs that measure link it (the benchmarks, the soak).
// A sanitizer build keeps the sanitizer's own replacements: no allocation is counted there, and
// the bytes in use are what the allocator reports.

// Heap allocations made so far by the calling thread.
std::int64_t HeapAllocations();
// Bytes of the heap the program holds now: the usable size of every block taken and not yet
// given back. Unlike resident memory or the allocator's own statistics, not moved by what the
// allocator keeps of freed memory.
std::int64_t HeapBytesInUse();
