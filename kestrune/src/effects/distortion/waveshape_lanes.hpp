// The three anti-aliased curves of waveshape.hpp on four lanes at once (the Distortion puts both
// channels' two oversampled phases side by side). Same branches and float arithmetic as the
// scalar curves, with the transcendental functions from lane_math.hpp; the Hard curve gives
// bit-identical results, the Soft and Fold curves agree to the rounding of their exp, log1p,
// tanh and sin.
//
// Real-time rules: pure inline functions; no allocation, no locks, no exceptions.
#pragma once

#include "kestrune/src/effects/distortion/lane_math.hpp"
#include "kestrune/src/effects/distortion/waveshape.hpp"

// Every function here is inlined into its caller, so the 32-byte vector ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kestrune::effects::distortion::lanes {

QUORLE_LANES_INLINE bool any_lane(v4i m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The Soft curve's antiderivative |v| + log1p(exp(-2|v|)), rounded like the scalar one: the
// exponential to float, then log1p to float, then the float sum.
QUORLE_LANES_INLINE v4f soft_antiderivative4(v4f v) noexcept {
    constexpr double kFloatExpFloor = -87.0;  // below, the exponential is far under one ulp of |v|
    const v4f a = abs4(v);
    const v4d t = to_double(-2.0f * a);
    const v4f e = to_float(exp_d(t > kFloatExpFloor ? t : splat_d(kFloatExpFloor)));
    return a + to_float(log1p_unit_d(to_double(e)));
}

// waveshape(Soft, x, x_prev) per lane from the antiderivatives f_x and f_prev.
QUORLE_LANES_INLINE v4f soft_mean4(v4f x, v4f x_prev, v4f f_x, v4f f_prev) noexcept {
    const v4f dx = x - x_prev;
    const v4i small = abs4(dx) <= kSoftSmallStep;
    v4f y = (f_x - f_prev) / dx;
    if (any_lane(small)) y = small ? tanh4((x + x_prev) / 2.0f) : y;
    return y;
}

QUORLE_LANES_INLINE v4f hard_antiderivative4(v4f v) noexcept {
    const v4f a = abs4(v);
    return a <= 1.0f ? v * v / 2.0f : a - 0.5f;
}

// waveshape(Hard, x, x_prev) per lane; the branches of the scalar curve become selects, applied
// from the last to the first so that the first true condition wins.
QUORLE_LANES_INLINE v4f hard_mean4(v4f x, v4f x_prev) noexcept {
    constexpr float kHardSmallStep = 1e-6f;
    const v4f mid = (x + x_prev) / 2.0f;
    v4f y = (hard_antiderivative4(x) - hard_antiderivative4(x_prev)) / (x - x_prev);
    const v4f clipped_mid = mid > -1.0f ? mid : splat(-1.0f);
    y = abs4(x - x_prev) <= kHardSmallStep ? (clipped_mid < 1.0f ? clipped_mid : splat(1.0f)) : y;
    y = (x <= -1.0f) & (x_prev <= -1.0f) ? splat(-1.0f) : y;
    y = (x >= 1.0f) & (x_prev >= 1.0f) ? splat(1.0f) : y;
    y = (abs4(x) <= 1.0f) & (abs4(x_prev) <= 1.0f) ? mid : y;
    return y;
}

// waveshape(Fold, x, x_prev) per lane: sin(pi m / 2) times the mean factor sin(h) / h.
QUORLE_LANES_INLINE v4f fold_mean4(v4f x, v4f x_prev) noexcept {
    constexpr float kPi = 3.14159265f;
    constexpr float kFoldSmallH = 0.001f;
    const v4f m = (x + x_prev) / 2.0f;
    const v4f h = (x - x_prev) * (kPi / 4.0f);
    const v4f sin_m = to_float(sin_d(to_double(kPi / 2.0f * m)));
    const v4f sin_h = to_float(sin_d(to_double(h)));
    const v4f s = abs4(h) >= kFoldSmallH ? sin_h / h : 1.0f - h * h / 6.0f;
    return sin_m * s;
}

// Any curve by its DistShape.
QUORLE_LANES_INLINE v4f shape_mean4(DistShape shape, v4f x, v4f x_prev) noexcept {
    switch (shape) {
        case DistShape::Hard:
            return hard_mean4(x, x_prev);
        case DistShape::Fold:
            return fold_mean4(x, x_prev);
        case DistShape::Soft:
            break;
    }
    return soft_mean4(x, x_prev, soft_antiderivative4(x), soft_antiderivative4(x_prev));
}

}  // namespace kestrune::effects::distortion::lanes

#pragma GCC diagnostic pop
