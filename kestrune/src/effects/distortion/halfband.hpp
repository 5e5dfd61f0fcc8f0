// The 63-tap half-band filter of the Distortion's 2x oversampling: centre tap 0.5, the other
// even-offset taps 0, and these 32 odd-offset taps (symmetric, alternating signs, sum 0.5).
// Entries 15 and 16 are the taps next to the centre.
#pragma once

#include <array>
#include <cstddef>

#include "kestrune/src/effects/distortion/lane_math.hpp"

namespace kestrune::effects::distortion {

inline constexpr std::size_t kHalfbandTaps = 32;

inline constexpr std::array<float, kHalfbandTaps> kHalfband = {
    -0.000015030151f, 0.000078649871f, -0.00022725627f, 0.00051963807f,   -0.00103572f,   0.0018792506f, -0.0031812463f,
    0.0051064654f,    -0.0078678047f,  0.011759299f,    -0.017233156f,    0.025089966f,   -0.037007011f, 0.057346255f,
    -0.10220145f,     0.31698915f,     0.31698915f,     -0.10220145f,     0.057346255f,   -0.037007011f, 0.025089966f,
    -0.017233156f,    0.011759299f,    -0.0078678047f,  0.0051064654f,    -0.0031812463f, 0.0018792506f, -0.00103572f,
    0.00051963807f,   -0.00022725627f, 0.000078649871f, -0.000015030151f,
};

// Inlined into the caller: the 32-byte vector ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The sums over j of h(j) x v[j] for two channels' 32 contiguous newest values, v[31] the newest,
// as lanes {a, b, a, b} (lane_math.hpp). Each channel keeps eight partial sums, acc[k] over
// j = k, k + 8, k + 16, k + 24, added up as ((acc0 + acc4) + (acc1 + acc5)) + ((acc2 + acc6) +
// (acc3 + acc7)). The newest values come in registers: a vector load over a value stored just
// before would wait for that store to retire.
inline __attribute__((always_inline)) lanes::v4f halfband_partials(const float* v, float newest) noexcept {
    using lanes::load8;
    const float* h = kHalfband.data();
    lanes::v8f acc = 0.0f + load8(h) * load8(v);
    acc += load8(h + 8) * load8(v + 8);
    acc += load8(h + 16) * load8(v + 16);
    const lanes::v8f last = __builtin_shufflevector(load8(v + 23), lanes::v8f{newest}, 1, 2, 3, 4, 5, 6, 7, 8);
    acc += load8(h + 24) * last;
    return __builtin_shufflevector(acc, acc, 0, 1, 2, 3) + __builtin_shufflevector(acc, acc, 4, 5, 6, 7);
}

inline __attribute__((always_inline)) lanes::v4f halfband_dot2(const float* a, const float* b, float newest_a,
                                                               float newest_b) noexcept {
    const lanes::v4f ta = halfband_partials(a, newest_a);
    const lanes::v4f tb = halfband_partials(b, newest_b);
    const lanes::v4f s = __builtin_shufflevector(ta, tb, 0, 4, 2, 6) + __builtin_shufflevector(ta, tb, 1, 5, 3, 7);
    return s + __builtin_shufflevector(s, s, 2, 3, 0, 1);
}

// The sums of halfband_dot2 for four consecutive samples of both channels at once, from an
// interleaved history: h[2 k + c] is channel c's k-th value, and the window of the first sample
// starts at h (its newest value at h[62 + c]). Lanes {a0, b0, a1, b1, a2, b2, a3, b3}; every lane
// adds its products in the same order as halfband_partials and halfband_dot2 do, so it gives the
// same bits.
inline __attribute__((always_inline)) lanes::v8f halfband_pairs4(const float* h) noexcept {
    using lanes::load8;
    using lanes::v8f;
    const float* k = kHalfband.data();
    v8f acc[8];
    for (std::size_t t = 0; t < 8; ++t) acc[t] = 0.0f + k[t] * load8(h + 2 * t);
    for (std::size_t r = 8; r < kHalfbandTaps; r += 8) {
        for (std::size_t t = 0; t < 8; ++t) acc[t] += k[r + t] * load8(h + 2 * (r + t));
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

#pragma GCC diagnostic pop

}  // namespace kestrune::effects::distortion
