// The 63-tap half-band filter of the Distortion's 2x oversampling: centre tap 0.5, the other
// even-offset taps 0, and these 32 odd-offset taps (symmetric, alternating signs, sum 0.5).
// Entries 15 and 16 are the taps next to the centre.
#pragma once

#include <array>
#include <cstddef>

namespace kestrune::effects::distortion {

inline constexpr std::size_t kHalfbandTaps = 32;

inline constexpr std::array<float, kHalfbandTaps> kHalfband = {
    -0.000015030151f, 0.000078649871f, -0.00022725627f, 0.00051963807f, -0.00103572f,    0.0018792506f,
    -0.0031812463f,   0.0051064654f,   -0.0078678047f,  0.011759299f,   -0.017233156f,   0.025089966f,
    -0.037007011f,    0.057346255f,    -0.10220145f,    0.31698915f,    0.31698915f,     -0.10220145f,
    0.057346255f,     -0.037007011f,   0.025089966f,    -0.017233156f,  0.011759299f,    -0.0078678047f,
    0.0051064654f,    -0.0031812463f,  0.0018792506f,   -0.00103572f,   0.00051963807f,  -0.00022725627f,
    0.000078649871f,  -0.000015030151f,
};

// Sum over j of h(j) x v[j] for 32 contiguous values; eight partial sums so that the compiler can
// vectorise it without reassociating a single sum.
inline float halfband_dot(const float* v) noexcept {
    float acc[8] = {};
    for (std::size_t j = 0; j < kHalfbandTaps; j += 8) {
        for (std::size_t k = 0; k < 8; ++k) acc[k] += kHalfband[j + k] * v[j + k];
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

}  // namespace kestrune::effects::distortion
