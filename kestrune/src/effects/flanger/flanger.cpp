// Real-time rules: only `flanger_state_new` allocates.
#include "kestrune/src/effects/flanger/flanger.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::flanger {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

std::size_t line_length(float rate) noexcept {
    const float n = std::floor(kFlangerMaxDelayS * rate);
    const std::size_t len = (n > 0.0f ? static_cast<std::size_t>(n) : 0) + 4;
    return std::max<std::size_t>(len, 2);
}

// What enters a line, per lane: finite, normal and within +-32 (clamp_safe of flush_normal).
inline delay::Lanes line_input_lanes(delay::Lanes w) noexcept {
    return _mm_min_ps(_mm_max_ps(delay::flush_normal_lanes(w), delay::splat(-kLineLimit)), delay::splat(kLineLimit));
}

// Moves the LFO on by one sample at `rate_hz` (not when the step is not a number); the new phase.
inline float advance_lfo(double& phase, float rate_hz, float fs) noexcept {
    const double inc = static_cast<double>(rate_hz) / static_cast<double>(fs);
    if (std::isfinite(inc)) phase += inc;
    phase = delay::wrap_turns(phase);
    return static_cast<float>(phase);
}

// What follows a sample's reads `wet` (lanes 0 left, 1 right): damping (its memories in
// `damp`), the pushes of the feedback and the input, and the mix.
[[gnu::always_inline]] inline StereoSample feed_back_and_mix(FlangerState& s, delay::Lanes& damp, delay::Lanes wet,
                                                             StereoSample in, const FxFrame& frame) noexcept {
    const float fs = s.sample_rate;
    delay::Lanes src = wet;
    if (frame.flanger_damp < kDampBypassHz) {
        if (frame.flanger_damp != s.damp_cutoff_seen || fs != s.damp_rate_seen) {
            s.damp_cutoff_seen = frame.flanger_damp;
            s.damp_rate_seen = fs;
            const float f = clamp_safe(frame.flanger_damp, 10.0f, 0.45f * fs);
            s.damp_coeff = 1.0f - std::exp(-kTwoPi * f / fs);
        }
        damp = delay::flush_normal_lanes(damp + (wet - damp) * s.damp_coeff);
        src = damp;
    }
    const delay::Lanes dry{in.l, in.r, 0.0f, 0.0f};
    const delay::Lanes pushed = line_input_lanes(src * frame.flanger_feedback + dry);
    delay::delay_push(s.line_left, pushed[0]);
    delay::delay_push(s.line_right, pushed[1]);
    const delay::Lanes y = dry + (wet - dry) * frame.flanger_mix;
    return {y[0], y[1]};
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

namespace {

constexpr std::size_t kPassMax = 32;  // samples per pass; longer runs are taken in pieces

// n (1..kPassMax) samples in three passes: the LFO phases sample by sample; the delays, their
// clamping and interpolation weights for all 2n reads at once (left, right, left, ...); then the
// reads, damping, pushes and mix sample by sample, as the feedback needs. Every value is made by
// the same float operations as one sample at a time would make it.
[[gnu::always_inline]] inline void flanger_pass(FlangerState& s, const FxFrame* frames, const StereoSample* in,
                                                StereoSample* out, std::size_t n) noexcept {
    const float fs = s.sample_rate;

    // 1. Phases (lane 2i left, 2i + 1 right) and each read's sweep depth and centre in samples,
    // padded to whole groups of four.
    alignas(16) float phase[2 * kPassMax + 2];
    alignas(16) float depth[2 * kPassMax + 2];
    alignas(16) float centre[2 * kPassMax + 2];
    alignas(16) std::int32_t triangle[2 * kPassMax + 2];
    bool any_sine = false;
    bool any_triangle = false;
    double lfo = s.lfo_phase;
    for (std::size_t i = 0; i < n; ++i) {
        const FxFrame& f = frames[i];
        const float p = advance_lfo(lfo, f.flanger_rate, fs);
        phase[2 * i] = p;
        phase[2 * i + 1] = p + f.flanger_phase / 360.0f;
        depth[2 * i] = depth[2 * i + 1] = f.flanger_depth * fs / 1000.0f;
        centre[2 * i] = centre[2 * i + 1] = f.flanger_delay * fs / 1000.0f;
        triangle[2 * i] = triangle[2 * i + 1] = f.flanger_triangle ? -1 : 0;
        any_sine = any_sine || !f.flanger_triangle;
        any_triangle = any_triangle || f.flanger_triangle;
    }
    s.lfo_phase = lfo;
    for (std::size_t k = 2 * n; k < 2 * n + 2; ++k) {
        phase[k] = depth[k] = centre[k] = 0.0f;
        triangle[k] = 0;
    }

    // 2. The delays, four reads at a time.
    alignas(16) float d[2 * kPassMax + 2];
    for (std::size_t k = 0; k < 2 * n; k += 4) {
        delay::Lanes ph, dep, cen;
        delay::LaneInts tri;
        std::memcpy(&ph, phase + k, sizeof ph);
        std::memcpy(&dep, depth + k, sizeof dep);
        std::memcpy(&cen, centre + k, sizeof cen);
        std::memcpy(&tri, triangle + k, sizeof tri);
        delay::Lanes v;
        if (!any_triangle) {
            v = delay::sine_turns(ph);
        } else if (!any_sine) {
            v = chorus::lfo_triangle_lanes(ph);
        } else {
            v = tri ? chorus::lfo_triangle_lanes(ph) : delay::sine_turns(ph);
        }
        const delay::Lanes dk = _mm_max_ps(v * dep + cen, delay::splat(1.0f));  // NaN gives 1
        std::memcpy(d + k, &dk, sizeof dk);
    }
    delay::ReadPlan<2 * kPassMax> plan;
    delay::plan_reads(plan, d, 2 * n, s.line_left.size());

    // 3. Reads before this sample's pushes (age 0 is the previous sample), damping, pushes and
    // mix, both channels side by side (lane 0 left, lane 1 right).
    const bool pair = delay::alternating_pair(s.line_left, s.line_right);
    delay::Lanes damp{s.damp_left, s.damp_right, 0.0f, 0.0f};
    for (std::size_t i = 0; i < n; ++i) {
        const delay::Lanes wet = delay::delay_read_planned<2>(s.line_left, s.line_right, plan, 2 * i, pair);
        out[i] = feed_back_and_mix(s, damp, wet, in[i], frames[i]);
    }
    s.damp_left = damp[0];
    s.damp_right = damp[1];
}

QUORLE_SIMD_BODY void flanger_run_body(FlangerState& s, const FxFrame* frames, const StereoSample* in,
                                       StereoSample* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; i += kPassMax) {
        flanger_pass(s, frames + i, in + i, out + i, n - i < kPassMax ? n - i : kPassMax);
    }
}

QUORLE_AVX2 void flanger_run_avx2(FlangerState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                                  std::size_t n) noexcept {
    flanger_run_body(s, frames, in, out, n);
}

}  // namespace

void process_flanger_run(FlangerState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                         std::size_t n) noexcept {
    if (synthesis::quorle::simd_wide()) return flanger_run_avx2(s, frames, in, out, n);
    flanger_run_body(s, frames, in, out, n);
}

// One sample straight through, without the passes' notes (the chain takes single samples while
// an effect fades in or out).
StereoSample process_flanger(FlangerState& s, StereoSample in, const FxFrame& frame) noexcept {
    const float fs = s.sample_rate;
    const float p = advance_lfo(s.lfo_phase, frame.flanger_rate, fs);
    const float pr = p + frame.flanger_phase / 360.0f;
    // Both channels side by side: lane 0 left, lane 1 right.
    const delay::Lanes phase{p, pr, p, pr};
    const delay::Lanes lfo = frame.flanger_triangle ? chorus::lfo_triangle_lanes(phase) : delay::sine_turns(phase);
    const float depth_s = frame.flanger_depth * fs / 1000.0f;
    const float delay_s = frame.flanger_delay * fs / 1000.0f;
    const delay::Lanes d = delay::lanes_max(lfo * depth_s + delay_s, 1.0f);
    // Reads before this sample's pushes: age 0 is the previous sample.
    const delay::Lanes wet = delay::delay_read_alternating<2>(s.line_left, s.line_right, d);
    delay::Lanes damp{s.damp_left, s.damp_right, 0.0f, 0.0f};
    const StereoSample out = feed_back_and_mix(s, damp, wet, in, frame);
    s.damp_left = damp[0];
    s.damp_right = damp[1];
    return out;
}

}  // namespace kestrune::effects::flanger
