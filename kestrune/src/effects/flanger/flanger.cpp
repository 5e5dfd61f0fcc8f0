// Real-time rules: only `flanger_state_new` allocates.
#include "kestrune/src/effects/flanger/flanger.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// flush_normal per lane.
inline delay::Lanes flush_normal_lanes(delay::Lanes v) noexcept {
    const delay::Lanes a = (delay::Lanes)((delay::LaneInts)v & 0x7fffffff);
    const delay::LaneInts normal = (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
    return normal ? v : delay::splat(0.0f);
}

// What enters a line, per lane: finite, normal and within +-32 (clamp_safe of flush_normal).
inline delay::Lanes line_input_lanes(delay::Lanes w) noexcept {
    return _mm_min_ps(_mm_max_ps(flush_normal_lanes(w), delay::splat(-kLineLimit)), delay::splat(kLineLimit));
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
        const double inc = static_cast<double>(f.flanger_rate) / static_cast<double>(fs);
        if (std::isfinite(inc)) lfo += inc;
        lfo = delay::wrap_turns(lfo);
        const auto p = static_cast<float>(lfo);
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
        const FxFrame& frame = frames[i];
        const delay::Lanes wet = delay::delay_read_planned<2>(s.line_left, s.line_right, plan, 2 * i, pair);
        delay::Lanes src = wet;
        if (frame.flanger_damp < kDampBypassHz) {
            if (frame.flanger_damp != s.damp_cutoff_seen || fs != s.damp_rate_seen) {
                s.damp_cutoff_seen = frame.flanger_damp;
                s.damp_rate_seen = fs;
                const float f = clamp_safe(frame.flanger_damp, 10.0f, 0.45f * fs);
                s.damp_coeff = 1.0f - std::exp(-kTwoPi * f / fs);
            }
            damp = flush_normal_lanes(damp + (wet - damp) * s.damp_coeff);
            src = damp;
        }
        const delay::Lanes dry{in[i].l, in[i].r, 0.0f, 0.0f};
        const delay::Lanes pushed = line_input_lanes(src * frame.flanger_feedback + dry);
        delay::delay_push(s.line_left, pushed[0]);
        delay::delay_push(s.line_right, pushed[1]);
        const delay::Lanes y = dry + (wet - dry) * frame.flanger_mix;
        out[i] = {y[0], y[1]};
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

StereoSample process_flanger(FlangerState& s, StereoSample in, const FxFrame& frame) noexcept {
    StereoSample out;
    process_flanger_run(s, &frame, &in, &out, 1);
    return out;
}

}  // namespace kestrune::effects::flanger
