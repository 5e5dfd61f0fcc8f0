// Runtime choice of instruction set for the per-sample loops that dominate the engine's cost,
// the same way on every platform and compiler (no loader support needed: no ifunc, which
// Windows lacks and ThreadSanitizer cannot load).
//
// Each hot routine keeps its body in one always-inline function and is built twice from it:
// a baseline variant and a `QUORLE_AVX2` variant. The public entry picks one through
// `simd_wide()`, a choice made once per process when the library loads. The AVX2 variants
// enable no FMA, so both perform the same IEEE operations in the same order and give
// bit-identical results. Only functions are marked, never whole files: inline helpers from
// headers keep their baseline out-of-line copies, so no AVX2 instruction can reach a caller
// on the baseline path.
//
// QUORLE_SIMD=baseline in the environment at load forces the baseline path; an AVX2 path is
// never chosen on a processor without AVX2.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUORLE_HAS_AVX2_PATH 1
#define QUORLE_AVX2 __attribute__((target("avx2")))
#else
#define QUORLE_HAS_AVX2_PATH 0
#define QUORLE_AVX2
#endif
// The one body both variants are compiled from.
#define QUORLE_SIMD_BODY [[gnu::always_inline]] inline

namespace kestrune::synthesis::quorle {

enum class SimdPath : std::uint8_t { Baseline = 0, Avx2 = 1 };

// The path a process with `env` as QUORLE_SIMD on a processor with(out) AVX2 takes.
SimdPath simd_choose(const char* env, bool cpu_has_avx2) noexcept;

// Whether this processor runs AVX2 (and the OS saves its registers).
bool simd_cpu_has_avx2() noexcept;

namespace detail {
// Written when the library loads and by simd_use; zero (baseline) until then.
extern std::atomic<SimdPath> g_simd_path;
}  // namespace detail

// The path chosen when the library loaded (what every process uses unless a test switches).
SimdPath simd_load_path() noexcept;

inline SimdPath simd_path() noexcept { return detail::g_simd_path.load(std::memory_order_relaxed); }
inline bool simd_wide() noexcept { return simd_path() == SimdPath::Avx2; }

// Switches the path for the whole process (tests and benchmarks comparing the two; call it
// while no audio runs). Asking for AVX2 on a processor without it keeps the baseline. Returns
// the path now in use.
SimdPath simd_use(SimdPath path) noexcept;

}  // namespace kestrune::synthesis::quorle
