// Biquad: a single-precision second-order filter in transposed direct form II, with
// coefficients from the double-precision designs (biquad_design.hpp).
//
// Real-time rules: biquad_step runs on the audio thread; no allocation, no exceptions.
#pragma once

#include <cmath>

namespace kestrune::effects::eq {

// Normalized so that a0 = 1: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadCoeffs {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

struct Biquad {
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
};

inline constexpr float kBiquadTinyState = 1e-24f;

// Takes new coefficients; the states are left as they are.
inline void biquad_set(Biquad& f, const BiquadCoeffs& c) noexcept {
    f.b0 = static_cast<float>(c.b0);
    f.b1 = static_cast<float>(c.b1);
    f.b2 = static_cast<float>(c.b2);
    f.a1 = static_cast<float>(c.a1);
    f.a2 = static_cast<float>(c.a2);
}

// One sample; both states are set to 0 when both fall below 1e-24 in magnitude.
inline float biquad_step(Biquad& f, float x) noexcept {
    const float y = f.b0 * x + f.s1;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    if (std::fabs(f.s1) < kBiquadTinyState && std::fabs(f.s2) < kBiquadTinyState) {
        f.s1 = 0.0f;
        f.s2 = 0.0f;
    }
    return y;
}

inline void biquad_clear(Biquad& f) noexcept {
    f.s1 = 0.0f;
    f.s2 = 0.0f;
}

}  // namespace kestrune::effects::eq
