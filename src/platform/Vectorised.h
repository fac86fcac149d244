#pragma once

// MIRAVA_VECTORISED marks a function whose loops the compiler vectorises: on x86-64 it is built
// three times, for AVX-512 (x86-64-v4), for AVX2 (x86-64-v3) and for the baseline every x86-64
// processor has, and the dynamic loader picks the widest one the processor runs when the
// program starts. Elsewhere it is built once. Files with such functions are compiled with
// vectorisation on and without fused multiply-add, so every clone computes the same bytes.
// Under ThreadSanitizer the choice is left out: it is made while the program is being loaded,
// before the sanitizer's runtime is ready.
#if defined(__SANITIZE_THREAD__)
#define MIRAVA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRAVA_THREAD_SANITIZER 1
#endif
#endif

#if defined(__x86_64__) && defined(__linux__) && !defined(MIRAVA_THREAD_SANITIZER)
#define MIRAVA_VECTORISED                                                                          \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define MIRAVA_VECTORISED
#endif
