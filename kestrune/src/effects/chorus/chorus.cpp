// Real-time rules: only `chorus_state_new` allocates.
#include "kestrune/src/effects/chorus/chorus.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"

namespace kestrune::effects::chorus {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kDriftMaxMs = 1.6f;  // a drift of 1 wanders up to 1.6 ms

std::size_t line_length(float rate) noexcept {
    const float n = std::floor(kChorusMaxDelayS * rate);
    const std::size_t len = (n > 0.0f ? static_cast<std::size_t>(n) : 0) + 4;
    return std::max<std::size_t>(len, 2);
}

// The LFO per lane at shape morph m: sine at m <= 0, triangle at m >= 1, else the blend.
inline delay::Lanes lfo_lanes(delay::Lanes phase, float morph) noexcept {
    if (morph <= 0.0f) return delay::sine_turns(phase);
    const delay::Lanes tri = lfo_triangle_lanes(phase);
    if (morph >= 1.0f) return tri;
    return morph * tri + (1.0f - morph) * delay::sine_turns(phase);
}

// One voice: the left line read for the left output and the right line for the right output,
// both with the LFO at `lfo_phase`.
StereoSample single_voice(const ChorusState& s, float base, float offset_a, float offset_b, float morph,
                          float lfo_phase, float depth) noexcept {
    const float v = lfo_morph(lfo_phase, morph);
    const delay::Lanes d{base + offset_a + v * depth, base + offset_b + v * depth, 0.0f, 0.0f};
    const delay::Lanes r = delay::delay_read_alternating<2>(s.line_left, s.line_right, d);
    return {r[0], r[1]};
}

// The reads of voices 0 .. n - 1 of a set of two or more (n <= 4), lane i for voice i: even
// voices read the left line with drift A, odd voices the right line with drift B, each with
// the LFO a phase offset further on. A voice's read does not depend on the size of its set.
delay::Lanes voice_reads(const ChorusState& s, int n, float base, float offset_a, float offset_b, float morph,
                         float lfo_phase, float phase_offset, float depth) noexcept {
    const delay::Lanes phase = delay::splat(lfo_phase) + delay::Lanes{0.0f, 1.0f, 2.0f, 3.0f} * phase_offset;
    const delay::Lanes v = lfo_lanes(phase, morph);
    const delay::Lanes d = (base + delay::Lanes{offset_a, offset_b, offset_a, offset_b}) + v * depth;
    if (n <= 2) return delay::delay_read_alternating<2>(s.line_left, s.line_right, d);
    return delay::delay_read_alternating<4>(s.line_left, s.line_right, d);  // lane 3 unused for n = 3
}

// The panned sum of the first n voice reads, voice by voice.
inline StereoSample pan_sum(delay::Lanes reads, const VoicePans& pans, int n) noexcept {
    StereoSample out{};
    for (int i = 0; i < n; ++i) {
        out.l += pans[i].left * reads[i];
        out.r += pans[i].right * reads[i];
    }
    return out;
}

}  // namespace

ChorusState chorus_state_new(float sample_rate) {
    ChorusState s;
    const std::size_t n = line_length(sample_rate);
    s.line_left = delay::DelayLine(n);
    s.line_right = delay::DelayLine(n);
    s.sample_rate = sample_rate;
    const float interval = std::floor(0.5f * sample_rate);
    s.drift_interval = interval >= 1.0f ? static_cast<std::uint32_t>(interval) : 1u;
    s.drift_coeff = 1.0f - std::exp(-2.0f / (0.3f * sample_rate));
    s.fade_step_10ms = 1.0f / std::max(0.01f * sample_rate, 1.0f);
    s.fade_step_20ms = 1.0f / std::max(0.02f * sample_rate, 1.0f);
    return s;
}

void chorus_reset(ChorusState& s) noexcept {
    delay::delay_clear(s.line_left);
    delay::delay_clear(s.line_right);
    s.lfo_phase = 0.0;
    s.tone_left = s.tone_right = 0.0f;
    s.tone_cutoff_seen = kToneBypassHz;
    s.tone_rate_seen = 0.0f;
    s.tone_active = false;
    s.voices = 0;
    s.drift_a = chorus_drift_new(kDriftSeedA);
    s.drift_b = chorus_drift_new(kDriftSeedB);
    s.pan_voices = 0;
    s.pan_spread = -1.0f;
    s.voice_fade = 1.0f;
    s.shape_morph = 0.0f;
    s.input_ramp = 0.0f;
}

StereoSample chorus_voice_sum(const ChorusState& s, std::uint8_t voices, const VoicePans& pans, float base,
                              float offset_a, float offset_b, float morph, float lfo_phase,
                              float phase_offset, float depth) noexcept {
    if (voices == 0) return {};
    if (voices == 1) return single_voice(s, base, offset_a, offset_b, morph, lfo_phase, depth);
    const int n = voices < kMaxChorusVoices ? voices : static_cast<int>(kMaxChorusVoices);
    return pan_sum(voice_reads(s, n, base, offset_a, offset_b, morph, lfo_phase, phase_offset, depth), pans, n);
}

StereoSample process_chorus(ChorusState& s, StereoSample in, const FxFrame& frame) noexcept {
    const float fs = s.sample_rate;

    // Input fade-in, then push before this sample's reads (age 0 = this input).
    if (s.input_ramp < 1.0f) s.input_ramp = std::min(s.input_ramp + s.fade_step_10ms, 1.0f);
    delay::delay_push(s.line_left, finite_or_zero(in.l) * s.input_ramp);
    delay::delay_push(s.line_right, finite_or_zero(in.r) * s.input_ramp);

    const double inc = static_cast<double>(frame.chorus_rate) / static_cast<double>(fs);
    if (std::isfinite(inc)) s.lfo_phase += inc;
    s.lfo_phase = delay::wrap_turns(s.lfo_phase);

    const float base = frame.chorus_delay * fs / 1000.0f;
    const float headroom = std::max(base - 1.0f, 0.0f);
    const float depth = std::min(frame.chorus_depth * fs / 1000.0f, headroom);

    float offset_a = 0.0f;
    float offset_b = 0.0f;
    if (frame.chorus_drift > 0.0f) {
        const float h = std::max(headroom - depth, 0.0f);
        const float scale = frame.chorus_drift * kDriftMaxMs * fs / 1000.0f;
        const float a = chorus_drift_step(s.drift_a, s.drift_interval, s.drift_coeff);
        const float b = chorus_drift_step(s.drift_b, s.drift_interval, s.drift_coeff);
        offset_a = clamp_safe(a * scale, -h, h);
        offset_b = clamp_safe(b * scale, -h, h);
    }

    const float shape_target = frame.chorus_triangle ? 1.0f : 0.0f;
    if (s.voices == 0) {
        s.shape_morph = shape_target;
    } else if (shape_target > s.shape_morph) {
        s.shape_morph = std::min(s.shape_morph + s.fade_step_20ms, shape_target);
    } else {
        s.shape_morph = std::max(s.shape_morph - s.fade_step_20ms, shape_target);
    }

    const std::uint8_t n = frame.chorus_voices < 1 ? 1 : (frame.chorus_voices > 4 ? 4 : frame.chorus_voices);
    if (s.voices == 0) s.voices = n;
    if (n != s.voices && s.voice_fade >= 1.0f) {
        s.previous_voices = s.voices;
        s.voices = n;
        s.voice_fade = 0.0f;
    }

    if (s.voices != s.pan_voices || frame.chorus_spread != s.pan_spread) {
        s.pans = voice_pan_gains(s.voices, frame.chorus_spread);
        s.pan_voices = s.voices;
        s.pan_spread = frame.chorus_spread;
    }

    const auto phase = static_cast<float>(s.lfo_phase);
    const float phase_offset = frame.chorus_phase / 360.0f;
    const bool fading = s.voice_fade < 1.0f;
    const std::uint8_t old_voices = fading ? s.previous_voices : 0;
    // Voices of sets of two or more are read once for both sets of a crossfade.
    const int cap = static_cast<int>(kMaxChorusVoices);
    const int multi = std::min(std::max(s.voices >= 2 ? s.voices : 0, old_voices >= 2 ? old_voices : 0), cap);
    delay::Lanes reads{};
    if (multi > 0) reads = voice_reads(s, multi, base, offset_a, offset_b, s.shape_morph, phase, phase_offset, depth);
    const auto voice_sum = [&](std::uint8_t count, const VoicePans& pans) -> StereoSample {
        if (count == 0) return {};
        if (count == 1) return single_voice(s, base, offset_a, offset_b, s.shape_morph, phase, depth);
        return pan_sum(reads, pans, std::min<int>(count, cap));
    };
    StereoSample wet = voice_sum(s.voices, s.pans);

    if (fading) {
        s.voice_fade = std::min(s.voice_fade + s.fade_step_10ms, 1.0f);
        const VoicePans old_pans = voice_pan_gains(old_voices, frame.chorus_spread);
        const StereoSample old = voice_sum(old_voices, old_pans);
        wet.l = old.l + (wet.l - old.l) * s.voice_fade;
        wet.r = old.r + (wet.r - old.r) * s.voice_fade;
    }

    if (frame.chorus_tone < kToneBypassHz) {
        if (frame.chorus_tone != s.tone_cutoff_seen || fs != s.tone_rate_seen) {
            s.tone_cutoff_seen = frame.chorus_tone;
            s.tone_rate_seen = fs;
            const float f = clamp_safe(frame.chorus_tone, 10.0f, 0.45f * fs);
            s.tone_coeff = 1.0f - std::exp(-kTwoPi * f / fs);
        }
        if (!s.tone_active) {
            s.tone_active = true;
            s.tone_left = flush_normal(wet.l);
            s.tone_right = flush_normal(wet.r);
        }
        s.tone_left = flush_normal(s.tone_left + (wet.l - s.tone_left) * s.tone_coeff);
        s.tone_right = flush_normal(s.tone_right + (wet.r - s.tone_right) * s.tone_coeff);
        wet = {s.tone_left, s.tone_right};
    } else {
        s.tone_active = false;
    }

    const float mix = frame.chorus_mix;
    return {in.l + (wet.l - in.l) * mix, in.r + (wet.r - in.r) * mix};
}

}  // namespace kestrune::effects::chorus
