// Runtime choice of vector width for the per-sample loops that dominate the organ's cost.
// Marked functions are built twice, for AVX2 and for the baseline, and the loader picks the
// variant the processor runs. The AVX2 variant enables no FMA, so both variants perform the
// same IEEE operations in the same order and give bit-identical results.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUORLE_WIDE_SIMD __attribute__((target_clones("avx2", "default")))
#else
#define QUORLE_WIDE_SIMD
#endif
