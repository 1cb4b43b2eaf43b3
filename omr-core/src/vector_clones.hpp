#pragma once
// Loops over integers written for the vectoriser can carry a second copy of
// their function built for 256-bit vector instructions (AVX2); the loader
// picks the copy once, on processors that have them. Both copies compute the
// same integers, so no result depends on the processor.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVRIN_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAVRIN_WIDE_VECTOR_CLONES
#endif
