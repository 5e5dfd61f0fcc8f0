// ExpSmoother: a two-lane one-pole smoother on the 5 ms coefficient (the plug-in's pedal
// smoother: lane 0 the sustain pedal, lane 1 the pedal latch).
//
// Real-time rules: exp_smoother_step runs on the audio thread; it does not allocate or throw.
#pragma once

#include <array>
#include <cmath>

#include "kestrune/src/effects/smoothing/smoothing_coeff.hpp"

namespace kestrune::effects::smoothing {

inline constexpr float kExpSmootherSnap = 1e-5f;

struct ExpSmoother {
    float coeff = 0.0f;                       // from smoothing_coeff
    std::array<float, 2> values{0.0f, 0.0f};  // the smoothed lanes

    ExpSmoother() = default;
    explicit ExpSmoother(float sample_rate) noexcept : coeff(smoothing_coeff(sample_rate)) {}
};

// v += (target - v) x coeff per lane; a lane within 1e-5 of its target, or non-finite, lands on
// the target exactly, so it reaches exactly 0 or 1 and stays there.
inline void exp_smoother_step(ExpSmoother& s, float target0, float target1) noexcept {
    // A lane at its target lands on the target again (the snap below), whatever the coefficient.
    if (s.values[0] == target0 && s.values[1] == target1) {
        s.values = {target0, target1};
        return;
    }
    const float targets[2] = {target0, target1};
    for (int i = 0; i < 2; ++i) {
        float v = s.values[i];
        v += (targets[i] - v) * s.coeff;
        if (std::fabs(targets[i] - v) < kExpSmootherSnap || !std::isfinite(v)) v = targets[i];
        s.values[i] = v;
    }
}

}  // namespace kestrune::effects::smoothing
