// sine_turns: sin(2 pi p) for four phases p given in turns, the LFO sine of the modulation
// effects (Chorus, Flanger, the Delay's wow and flutter and the BBD clock whine). Every call
// costs the same few vector operations, in place of one libm call per value.
//
// The phase is split exactly into a quarter-turn count k = round(4p) and a remainder
// r = p - k/4 in [-1/8, 1/8]; sin or cos of 2 pi r comes from a minimax polynomial (error below
// 3e-9) and k selects which one and its sign. Working in turns avoids the rounding of 2 pi p, so
// the result is within about one float step of the exact sine. Exact at whole quarter turns
// (0, +-1). Phases are meant to lie within +-2^20 turns; beyond that the result stays within
// [-1, 1] but no longer follows the phase. NaN and infinite phases give NaN.
// Also here: wrap_turns, the exact phase wrap of those oscillators. Pure; safe on any thread.
#pragma once

#include <cmath>

#include "kestrune/src/effects/delay/lanes.hpp"

namespace kestrune::effects::delay {

// phase - floor(phase), exactly: an oscillator's phase in turns brought back to [0, 1). The usual
// step (a phase in [0, 2)) needs no floor.
[[nodiscard]] inline double wrap_turns(double phase) noexcept {
    if (phase >= 0.0 && phase < 1.0) return phase;
    if (phase >= 1.0 && phase < 2.0) return phase - 1.0;
    return phase - std::floor(phase);
}
[[nodiscard]] inline float wrap_turns(float phase) noexcept {
    if (phase >= 0.0f && phase < 1.0f) return phase;
    if (phase >= 1.0f && phase < 2.0f) return phase - 1.0f;
    return phase - std::floor(phase);
}

// sin(2 pi p) per lane, each lane's phase moved on by its count of quarter turns: 1 gives cos.
[[nodiscard]] inline Lanes sine_turns_shifted(Lanes p, LaneInts quarters) noexcept {
    constexpr Lanes kFour = splat(4.0f);
    constexpr Lanes kQuarter = splat(0.25f);
    constexpr Lanes kRound = splat(12582912.0f);  // 1.5 x 2^23: adding it rounds to a whole number
    constexpr Lanes kLow = splat(-0.125f);
    constexpr Lanes kHigh = splat(0.125f);
    constexpr Lanes kS1 = splat(6.283185287840106f);  // sin(2 pi r) ~ r (s1 + s3 r^2 + s5 r^4 + s7 r^6)
    constexpr Lanes kS3 = splat(-41.34166260181899f);
    constexpr Lanes kS5 = splat(81.59254820675764f);
    constexpr Lanes kS7 = splat(-75.40184031130966f);
    constexpr Lanes kC0 = splat(1.0f);  // cos(2 pi r) ~ 1 + c2 r^2 + ... + c8 r^8
    constexpr Lanes kC2 = splat(-19.73920869073927f);
    constexpr Lanes kC4 = splat(64.93932550212877f);
    constexpr Lanes kC6 = splat(-85.44364456120977f);
    constexpr Lanes kC8 = splat(59.24293456224099f);
    const Lanes big = kFour * p + kRound;  // the low mantissa bits hold round(4p)
    const Lanes k = big - kRound;
    Lanes r = p - kQuarter * k;                  // exact (Sterbenz), |r| <= 1/8 for |p| < 2^20
    r = _mm_min_ps(kHigh, _mm_max_ps(kLow, r));  // holds absurd phases to the range; NaN passes
    const LaneInts q = (LaneInts)big + quarters;
    const Lanes r2 = r * r;
    const Lanes s = r * (kS1 + r2 * (kS3 + r2 * (kS5 + r2 * kS7)));
    const Lanes c = kC0 + r2 * (kC2 + r2 * (kC4 + r2 * (kC6 + r2 * kC8)));
    const LaneInts odd = (q << 31) >> 31;  // all ones where the quarter-turn count is odd
    const Lanes v = (Lanes)(((LaneInts)c & odd) | ((LaneInts)s & ~odd));
    return (Lanes)((LaneInts)v ^ ((q >> 1) << 31));  // quarter turns 2 and 3 negate
}

// sin(2 pi p) per lane; cos when `quarter` is 1 (the phase a quarter turn later).
template <int quarter = 0>
[[nodiscard]] inline Lanes sine_turns(Lanes p) noexcept {
    return sine_turns_shifted(p, LaneInts{quarter, quarter, quarter, quarter});
}

}  // namespace kestrune::effects::delay
