// Real-time rules: only `flanger_state_new` allocates.
#include "kestrune/src/effects/flanger/flanger.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"

namespace kestrune::effects::flanger {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

std::size_t line_length(float rate) noexcept {
    const float n = std::floor(kFlangerMaxDelayS * rate);
    const std::size_t len = (n > 0.0f ? static_cast<std::size_t>(n) : 0) + 4;
    return std::max<std::size_t>(len, 2);
}

// What enters a line: finite, normal and within +-32.
inline float line_input(float w) noexcept {
    return clamp_safe(flush_normal(w), -kLineLimit, kLineLimit);
}

}  // namespace

FlangerState flanger_state_new(float sample_rate) {
    FlangerState s;
    const std::size_t n = line_length(sample_rate);
    s.line_left = delay::DelayLine(n);
    s.line_right = delay::DelayLine(n);
    s.sample_rate = sample_rate;
    return s;
}

void flanger_reset(FlangerState& s) noexcept {
    delay::delay_clear(s.line_left);
    delay::delay_clear(s.line_right);
    s.lfo_phase = 0.0;
    s.damp_left = s.damp_right = 0.0f;
    s.damp_cutoff_seen = kDampBypassHz;
    s.damp_rate_seen = 0.0f;
}

StereoSample process_flanger(FlangerState& s, StereoSample in, const FxFrame& frame) noexcept {
    const float fs = s.sample_rate;

    const double inc = static_cast<double>(frame.flanger_rate) / static_cast<double>(fs);
    if (std::isfinite(inc)) s.lfo_phase += inc;
    s.lfo_phase = delay::wrap_turns(s.lfo_phase);
    const auto p = static_cast<float>(s.lfo_phase);
    const float pr = p + frame.flanger_phase / 360.0f;

    // Both channels side by side: lane 0 left, lane 1 right.
    const delay::Lanes phase{p, pr, p, pr};
    const delay::Lanes lfo = frame.flanger_triangle ? chorus::lfo_triangle_lanes(phase) : delay::sine_turns(phase);

    const float depth_s = frame.flanger_depth * fs / 1000.0f;
    const float delay_s = frame.flanger_delay * fs / 1000.0f;
    const delay::Lanes d = delay::lanes_max(lfo * depth_s + delay_s, 1.0f);

    // Reads before this sample's pushes: age 0 is the previous sample.
    const delay::Lanes wet = delay::delay_read_alternating<2>(s.line_left, s.line_right, d);
    const float wet_l = wet[0];
    const float wet_r = wet[1];

    float src_l = wet_l;
    float src_r = wet_r;
    if (frame.flanger_damp < kDampBypassHz) {
        if (frame.flanger_damp != s.damp_cutoff_seen || fs != s.damp_rate_seen) {
            s.damp_cutoff_seen = frame.flanger_damp;
            s.damp_rate_seen = fs;
            const float f = clamp_safe(frame.flanger_damp, 10.0f, 0.45f * fs);
            s.damp_coeff = 1.0f - std::exp(-kTwoPi * f / fs);
        }
        s.damp_left = flush_normal(s.damp_left + (wet_l - s.damp_left) * s.damp_coeff);
        s.damp_right = flush_normal(s.damp_right + (wet_r - s.damp_right) * s.damp_coeff);
        src_l = s.damp_left;
        src_r = s.damp_right;
    }

    delay::delay_push(s.line_left, line_input(src_l * frame.flanger_feedback + in.l));
    delay::delay_push(s.line_right, line_input(src_r * frame.flanger_feedback + in.r));

    const float mix = frame.flanger_mix;
    return {in.l + (wet_l - in.l) * mix, in.r + (wet_r - in.r) * mix};
}

}  // namespace kestrune::effects::flanger
