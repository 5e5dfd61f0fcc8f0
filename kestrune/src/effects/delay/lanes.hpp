// Lanes: four floats processed side by side with GCC vector extensions (plain SSE2 on x86-64).
// Each lane performs the same IEEE operations in the same order as the scalar code it stands
// for (no FMA is ever formed: the project builds ISO C++, which keeps contraction off), so a
// lane gives bit-identical results to that scalar code. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <limits>

#include <xmmintrin.h>

namespace kestrune::effects::delay {

using Lanes = float __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(16)));

// Constant lanes are best written as splat(constant) in a constexpr variable: the compiler then
// takes them from memory instead of broadcasting a scalar at every use.
[[nodiscard]] constexpr Lanes splat(float v) noexcept { return Lanes{v, v, v, v}; }

// max_safe(v, lo) per lane for a bound that is not NaN (a NaN lane gives lo).
[[nodiscard]] inline Lanes lanes_max(Lanes v, float lo) noexcept {
    return _mm_max_ps(v, splat(lo));
}  // v > lo ? v : lo

// floor per lane, exact for every float: lanes of magnitude 2^23 or more are whole already,
// NaN stays NaN.
[[nodiscard]] inline Lanes lanes_floor(Lanes v) noexcept {
    const Lanes t = __builtin_convertvector(__builtin_convertvector(v, LaneInts), Lanes);  // toward 0
    const Lanes f = t > v ? t - splat(1.0f) : t;
    const Lanes mag = (Lanes)((LaneInts)v & LaneInts{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
    return mag < splat(8388608.0f) ? f : v;  // 2^23
}

// flush_normal per lane: a lane that is zero, subnormal, infinite or NaN gives 0.
[[nodiscard]] inline Lanes flush_normal_lanes(Lanes v) noexcept {
    const Lanes a = (Lanes)((LaneInts)v & 0x7fffffff);
    const LaneInts normal = (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
    return normal ? v : splat(0.0f);
}

}  // namespace kestrune::effects::delay
