// tanh_lanes: the hyperbolic tangent of four values at once, for the saturating feedback of the
// Delay's Tape and BBD models (in place of one libm tanhf call, itself built on expm1f, per
// value). Within about two float steps of the exact tanh everywhere; odd, 0 at 0, exactly +-1
// from |x| = 9.5 on, NaN for NaN. Pure; safe on any thread.
//
// Below |x| = 0.55 an odd minimax polynomial (relative error 1e-9); above it
// 1 - 2 / (e^(2|x|) + 1), with e^(2|x|) = 2^k x 2^f from the exponent bits and a polynomial in
// f in [-1/2, 1/2] (relative error 3e-9).
#pragma once

#include "kestrune/src/effects/delay/lanes.hpp"

namespace kestrune::effects::delay {

[[nodiscard]] inline Lanes tanh_lanes(Lanes x) noexcept {
    constexpr LaneInts kSignBit = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    constexpr Lanes kSmall = splat(0.55f);
    constexpr Lanes kLargest = splat(9.5f);                  // tanh is 1 in floats beyond this
    constexpr Lanes kTwoLog2e = splat(2.8853900817779268f);  // 2 / ln 2
    constexpr Lanes kRound = splat(12582912.0f);             // 1.5 x 2^23: adding it rounds to whole
    constexpr Lanes kOne = splat(1.0f);
    constexpr Lanes kTwo = splat(2.0f);

    const LaneInts sign = (LaneInts)x & kSignBit;
    const Lanes a = (Lanes)((LaneInts)x & ~kSignBit);

    // Small |x|: tanh(a) ~ a (1 + t1 a^2 + ... + t5 a^10).
    const Lanes a2 = a * a;
    const Lanes small =
        a * (kOne + a2 * (splat(-0.3333331609276085f) +
                          a2 * (splat(0.13332573223954994f) +
                                a2 * (splat(-0.053852073284373504f) +
                                      a2 * (splat(0.021072689564355818f) + a2 * splat(-0.006277107540790943f))))));

    // Larger |x|: e^(2a) = 2^z with z = 2a / ln 2 = k + f.
    const Lanes z = (a > kLargest ? kLargest : a) * kTwoLog2e;
    const Lanes big = z + kRound;  // the low mantissa bits hold round(z)
    const Lanes f = z - (big - kRound);
    const Lanes pf =
        kOne + f * (splat(0.6931472067106199f) +
                    f * (splat(0.2402265121359524f) +
                         f * (splat(0.05550327214209265f) +
                              f * (splat(0.009618025602956343f) +
                                   f * (splat(0.001340043216536244f) + f * splat(0.00015469731977104534f))))));
    const LaneInts k = (LaneInts)big - (LaneInts)kRound;  // round(z), 0..28
    const Lanes e = pf * (Lanes)((k + 127) << 23);
    const Lanes large = kOne - kTwo / (e + kOne);

    const Lanes r = a < kSmall ? small : large;
    return (Lanes)((LaneInts)r | sign);
}

}  // namespace kestrune::effects::delay
