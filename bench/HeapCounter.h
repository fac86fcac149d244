#pragma once

#include <cstdint>

// Heap allocations made so far by the calling thread: malloc, calloc, realloc and the aligned
// allocations OpenCV's images come from. The benchmark programs that link HeapCounter.cpp
// count them by replacing those functions.
std::int64_t HeapAllocations();
