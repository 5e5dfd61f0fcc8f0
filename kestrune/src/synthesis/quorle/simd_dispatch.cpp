#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

#include <cstdlib>
#include <cstring>

namespace kestrune::synthesis::quorle {

namespace {

SimdPath path_at_load() noexcept { return simd_choose(std::getenv("QUORLE_SIMD"), simd_cpu_has_avx2()); }

const SimdPath g_load_path = path_at_load();

}  // namespace

namespace detail {
// Dynamic initialisation at load; a routine that runs before it (another library's static
// constructor) finds zero, the baseline, which every processor runs.
std::atomic<SimdPath> g_simd_path{g_load_path};
}  // namespace detail

SimdPath simd_choose(const char* env, bool cpu_has_avx2) noexcept {
    if (env != nullptr && std::strcmp(env, "baseline") == 0) return SimdPath::Baseline;
    return cpu_has_avx2 ? SimdPath::Avx2 : SimdPath::Baseline;
}

bool simd_cpu_has_avx2() noexcept {
#if QUORLE_HAS_AVX2_PATH
    // libgcc's processor model (GCC and clang, Linux and MinGW); its own constructor may not
    // have run yet when this is called during load. It checks that the OS saves the YMM state.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

SimdPath simd_load_path() noexcept { return g_load_path; }

SimdPath simd_use(SimdPath path) noexcept {
    const SimdPath applied = simd_choose(path == SimdPath::Baseline ? "baseline" : nullptr, simd_cpu_has_avx2());
    detail::g_simd_path.store(applied, std::memory_order_relaxed);
    return applied;
}

}  // namespace kestrune::synthesis::quorle
