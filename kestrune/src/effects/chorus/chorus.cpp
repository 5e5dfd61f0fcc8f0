// Real-time rules: only `chorus_state_new` allocates.
#include "kestrune/src/effects/chorus/chorus.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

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

// One voice: the left line read for the left output (lane 0) and the right line for the right
// output (lane 1), both with the LFO at `lfo_phase`; base_a and base_b are the base delay with
// each line's drift.
delay::Lanes single_voice(const ChorusState& s, float base_a, float base_b, float morph, float lfo_phase,
                          float depth) noexcept {
    const float v = lfo_morph(lfo_phase, morph);
    const delay::Lanes d{base_a + v * depth, base_b + v * depth, 0.0f, 0.0f};
    return delay::delay_read_alternating<2>(s.line_left, s.line_right, d);
}

// The reads of voices 0 .. n - 1 of a set of two or more (n <= 4), lane i for voice i: even
// voices read the left line at base_a (the base delay with drift A), odd voices the right line
// at base_b, each with the LFO a phase offset further on. A voice's read does not depend on the
// size of its set.
delay::Lanes voice_reads(const ChorusState& s, int n, float base_a, float base_b, float morph, float lfo_phase,
                         float phase_offset, float depth) noexcept {
    const delay::Lanes phase = delay::splat(lfo_phase) + delay::Lanes{0.0f, 1.0f, 2.0f, 3.0f} * phase_offset;
    const delay::Lanes v = lfo_lanes(phase, morph);
    const delay::Lanes d = delay::Lanes{base_a, base_b, base_a, base_b} + v * depth;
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
                              float offset_a, float offset_b, float morph, float lfo_phase, float phase_offset,
                              float depth) noexcept {
    if (voices == 0) return {};
    if (voices == 1) {
        const delay::Lanes r = single_voice(s, base + offset_a, base + offset_b, morph, lfo_phase, depth);
        return {r[0], r[1]};
    }
    const int n = voices < kMaxChorusVoices ? voices : static_cast<int>(kMaxChorusVoices);
    return pan_sum(voice_reads(s, n, base + offset_a, base + offset_b, morph, lfo_phase, phase_offset, depth), pans, n);
}

namespace {

constexpr std::size_t kPassMax = 32;             // samples per pass; longer runs are taken in pieces
constexpr std::size_t kReadsMax = 6 * kPassMax;  // up to four voice reads and a single voice's two a sample

// What the first pass settles for one sample: where its reads start in the plan (kNoReads: none)
// and how its voices are summed and mixed.
constexpr std::uint16_t kNoReads = 0xffff;
struct SamplePlan {
    std::uint16_t multi_at = kNoReads;   // the reads of a set of two or more voices (lane i: voice i)
    std::uint16_t single_at = kNoReads;  // a single voice's reads (left line, right line)
    std::uint8_t multi = 0;              // reads of the set: 0, 2 or 4
    std::uint8_t voices = 0;
    std::uint8_t old_voices = 0;  // the count being faded out; 0 = none
    float fade = 1.0f;
    float ramp = 1.0f;  // input gain
    VoicePans pans{};
    VoicePans old_pans{};
};

// Room for a pass's sample notes, made one by one as the pass reaches them: a short run pays for
// its own samples only.
union SampleSlot {
    SamplePlan plan;
    SampleSlot() noexcept {}
};

// A pass's reads, one entry each (padded to whole groups of four): their LFO phases, shape morphs,
// base delays (with the drift) and depths; `given` marks reads whose LFO value is given in
// `value` instead (a lone voice's, which comes from lfo_morph).
struct ReadInputs {
    alignas(16) float phase[kReadsMax + 4];
    alignas(16) float morph[kReadsMax + 4];
    alignas(16) float base[kReadsMax + 4];
    alignas(16) float depth[kReadsMax + 4];
    alignas(16) float value[kReadsMax + 4];
    alignas(16) std::int32_t given[kReadsMax + 4];
};

inline void add_read(ReadInputs& r, std::size_t& count, float phase, float morph, float base, float depth, bool given,
                     float value) noexcept {
    r.phase[count] = phase;
    r.morph[count] = morph;
    r.base[count] = base;
    r.depth[count] = depth;
    r.value[count] = value;
    r.given[count] = given ? -1 : 0;
    ++count;
}

// The LFO per lane at per-lane shape morphs, as lfo_lanes gives it for each lane's morph.
inline delay::Lanes lfo_morph_lanes(delay::Lanes phase, delay::Lanes morph) noexcept {
    const delay::LaneInts sine_only = morph <= 0.0f;
    const delay::LaneInts triangle_only = morph >= 1.0f;
    const auto all = [](delay::LaneInts m) { return (m[0] & m[1] & m[2] & m[3]) != 0; };
    if (all(sine_only)) return delay::sine_turns(phase);
    const delay::Lanes tri = lfo_triangle_lanes(phase);
    if (all(triangle_only)) return tri;
    const delay::Lanes sine = delay::sine_turns(phase);
    return sine_only ? sine : (triangle_only ? tri : morph * tri + (1.0f - morph) * sine);
}

// Where one sample's voices read: the LFO phase and the offset between voices (turns), the shape
// morph, the base delay with each line's drift and the sweep depth (samples).
struct VoiceReads {
    float phase;
    float phase_offset;
    float morph;
    float base_a;  // base + the drift of the even voices (left line)
    float base_b;  // base + the drift of the odd voices (right line)
    float depth;
    int multi;    // voices read as a set of two or more: 0, 2, 3 or 4
    bool single;  // whether one voice is read alone
};

// One sample's control state: input fade, LFO phase, drift, shape morph, voice count and its
// crossfade, pan gains; notes in `plan` how the sample's voices are summed and mixed.
[[gnu::always_inline]] inline VoiceReads control_step(ChorusState& s, const FxFrame& frame, SamplePlan& plan) noexcept {
    const float fs = s.sample_rate;
    if (s.input_ramp < 1.0f) s.input_ramp = std::min(s.input_ramp + s.fade_step_10ms, 1.0f);
    plan.ramp = s.input_ramp;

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

    const std::uint8_t voices = frame.chorus_voices < 1 ? 1 : (frame.chorus_voices > 4 ? 4 : frame.chorus_voices);
    if (s.voices == 0) s.voices = voices;
    if (voices != s.voices && s.voice_fade >= 1.0f) {
        s.previous_voices = s.voices;
        s.voices = voices;
        s.voice_fade = 0.0f;
    }

    if (s.voices != s.pan_voices || frame.chorus_spread != s.pan_spread) {
        s.pans = voice_pan_gains(s.voices, frame.chorus_spread);
        s.pan_voices = s.voices;
        s.pan_spread = frame.chorus_spread;
    }

    const auto phase = static_cast<float>(s.lfo_phase);
    const float phase_offset = frame.chorus_phase / 360.0f;
    const float morph = s.shape_morph;
    const bool fading = s.voice_fade < 1.0f;
    plan.voices = s.voices;
    plan.old_voices = fading ? s.previous_voices : 0;
    plan.pans = s.pans;
    // Voices of sets of two or more are read once for both sets of a crossfade.
    const int cap = static_cast<int>(kMaxChorusVoices);
    const int multi =
        std::min(std::max(plan.voices >= 2 ? plan.voices : 0, plan.old_voices >= 2 ? plan.old_voices : 0), cap);
    if (fading) {
        s.voice_fade = std::min(s.voice_fade + s.fade_step_10ms, 1.0f);
        plan.old_pans = voice_pan_gains(plan.old_voices, frame.chorus_spread);
    }
    plan.fade = s.voice_fade;
    return VoiceReads{phase,           phase_offset, morph, base + offset_a,
                      base + offset_b, depth,        multi, plan.voices == 1 || plan.old_voices == 1};
}

// A sample's wet signal from its reads (lane i of `multi`: voice i of a set; `single`: the lone
// voice's left and right reads), through the voice crossfade, the tone filter and the mix.
[[gnu::always_inline]] inline StereoSample sum_and_mix(ChorusState& s, const SamplePlan& plan, delay::Lanes multi,
                                                       delay::Lanes single, StereoSample in,
                                                       const FxFrame& frame) noexcept {
    const float fs = s.sample_rate;
    const auto voice_sum = [&](std::uint8_t voices, const VoicePans& pans) -> StereoSample {
        if (voices == 0) return {};
        if (voices == 1) return {single[0], single[1]};
        return pan_sum(multi, pans, std::min<int>(voices, static_cast<int>(kMaxChorusVoices)));
    };
    StereoSample wet = voice_sum(plan.voices, plan.pans);
    if (plan.old_voices != 0) {
        const StereoSample old = voice_sum(plan.old_voices, plan.old_pans);
        wet.l = old.l + (wet.l - old.l) * plan.fade;
        wet.r = old.r + (wet.r - old.r) * plan.fade;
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

// n (1..kPassMax) samples in three passes: the control state sample by sample (LFO phase, drift,
// shape morph, voice count and its crossfade, pan gains), each sample's reads noted; the LFO, the
// delays, their clamping and interpolation weights of all reads at once; then the pushes, reads,
// sums, tone filter and mix sample by sample. Every value is made by the same float operations
// as one sample at a time would make it.
[[gnu::always_inline]] inline void chorus_pass(ChorusState& s, const FxFrame* frames, const StereoSample* in,
                                               StereoSample* out, std::size_t n) noexcept {
    SampleSlot slots[kPassMax];
    ReadInputs reads;
    std::size_t count = 0;

    // 1. Control state.
    for (std::size_t i = 0; i < n; ++i) {
        SamplePlan& plan = *std::construct_at(&slots[i].plan);
        const VoiceReads v = control_step(s, frames[i], plan);
        if (v.multi > 0) {
            plan.multi = v.multi <= 2 ? 2 : 4;  // lane 3 unused for 3 voices
            plan.multi_at = static_cast<std::uint16_t>(count);
            for (int k = 0; k < plan.multi; ++k) {
                add_read(reads, count, v.phase + static_cast<float>(k) * v.phase_offset, v.morph,
                         (k & 1) != 0 ? v.base_b : v.base_a, v.depth, false, 0.0f);
            }
        }
        if (v.single) {
            // One voice: the left line read for the left output and the right line for the right
            // output, both with the LFO at the phase.
            const float value = lfo_morph(v.phase, v.morph);
            plan.single_at = static_cast<std::uint16_t>(count);
            add_read(reads, count, v.phase, v.morph, v.base_a, v.depth, true, value);
            add_read(reads, count, v.phase, v.morph, v.base_b, v.depth, true, value);
        }
    }
    for (std::size_t k = count; k % 4 != 0;) add_read(reads, k, 0.0f, 0.0f, 1.0f, 0.0f, true, 0.0f);  // padding

    // 2. The delays, four reads at a time.
    alignas(16) float d[kReadsMax + 4];
    for (std::size_t k = 0; k < count; k += 4) {
        delay::Lanes phase, morph, base, depth, value;
        delay::LaneInts given;
        std::memcpy(&phase, reads.phase + k, sizeof phase);
        std::memcpy(&morph, reads.morph + k, sizeof morph);
        std::memcpy(&base, reads.base + k, sizeof base);
        std::memcpy(&depth, reads.depth + k, sizeof depth);
        std::memcpy(&value, reads.value + k, sizeof value);
        std::memcpy(&given, reads.given + k, sizeof given);
        const delay::Lanes v = given ? value : lfo_morph_lanes(phase, morph);
        const delay::Lanes dk = base + v * depth;
        std::memcpy(d + k, &dk, sizeof dk);
    }
    delay::ReadPlan<kReadsMax> plan_of_reads;
    delay::plan_reads(plan_of_reads, d, count, s.line_left.size());

    // 3. Pushes before this sample's reads (age 0 = this input), sums, tone and mix.
    const bool pair = delay::alternating_pair(s.line_left, s.line_right);
    for (std::size_t i = 0; i < n; ++i) {
        const FxFrame& frame = frames[i];
        const SamplePlan& plan = slots[i].plan;
        delay::delay_push(s.line_left, finite_or_zero(in[i].l) * plan.ramp);
        delay::delay_push(s.line_right, finite_or_zero(in[i].r) * plan.ramp);

        delay::Lanes multi{};
        if (plan.multi == 2) {
            multi = delay::delay_read_planned<2>(s.line_left, s.line_right, plan_of_reads, plan.multi_at, pair);
        } else if (plan.multi == 4) {
            multi = delay::delay_read_planned<4>(s.line_left, s.line_right, plan_of_reads, plan.multi_at, pair);
        }
        delay::Lanes single{};
        if (plan.single_at != kNoReads) {
            single = delay::delay_read_planned<2>(s.line_left, s.line_right, plan_of_reads, plan.single_at, pair);
        }
        out[i] = sum_and_mix(s, plan, multi, single, in[i], frame);
    }
}

// Whether control_step with frame f would leave everything but the LFO phase and the drift as it
// is: the input fully faded in, the voice count at the frame's with no crossfade running, the
// shape morph at its target and the pan gains made for this count and spread.
inline bool control_settled(const ChorusState& s, const FxFrame& f) noexcept {
    const std::uint8_t voices = f.chorus_voices < 1 ? 1 : (f.chorus_voices > 4 ? 4 : f.chorus_voices);
    return s.input_ramp >= 1.0f && s.voices != 0 && s.voices == voices && s.voice_fade >= 1.0f &&
           s.shape_morph == (f.chorus_triangle ? 1.0f : 0.0f) && s.pan_voices == s.voices &&
           s.pan_spread == f.chorus_spread;
}

// chorus_pass for n (1..kPassMax) samples of one frame with the control state settled: what
// control_step would recompute every sample is taken once, leaving the LFO phase and the drift
// per sample, and each sample's reads have one layout (a set of two or four, or a lone voice's
// two). The same float operations as chorus_pass make every value.
[[gnu::always_inline]] inline void settled_pass(ChorusState& s, const FxFrame& frame, const StereoSample* in,
                                                StereoSample* out, std::size_t n) noexcept {
    const float fs = s.sample_rate;
    const double inc = static_cast<double>(frame.chorus_rate) / static_cast<double>(fs);
    const bool advance = std::isfinite(inc);
    const float base = frame.chorus_delay * fs / 1000.0f;
    const float headroom = std::max(base - 1.0f, 0.0f);
    const float depth = std::min(frame.chorus_depth * fs / 1000.0f, headroom);
    const bool drifting = frame.chorus_drift > 0.0f;
    const float drift_room = std::max(headroom - depth, 0.0f);
    const float drift_scale = frame.chorus_drift * kDriftMaxMs * fs / 1000.0f;
    const float phase_offset = frame.chorus_phase / 360.0f;
    const float morph = s.shape_morph;
    const int voices = s.voices;
    const std::size_t per_sample = voices == 1 ? 2 : (voices <= 2 ? 2 : 4);

    // 1. LFO phase and drift per sample, and the reads' phases and base delays.
    alignas(16) float phase[kReadsMax + 4];
    alignas(16) float bases[kReadsMax + 4];
    alignas(16) float d[kReadsMax + 4];
    for (std::size_t i = 0; i < n; ++i) {
        if (advance) s.lfo_phase += inc;
        s.lfo_phase = delay::wrap_turns(s.lfo_phase);
        float offset_a = 0.0f;
        float offset_b = 0.0f;
        if (drifting) {
            const float a = chorus_drift_step(s.drift_a, s.drift_interval, s.drift_coeff);
            const float b = chorus_drift_step(s.drift_b, s.drift_interval, s.drift_coeff);
            offset_a = clamp_safe(a * drift_scale, -drift_room, drift_room);
            offset_b = clamp_safe(b * drift_scale, -drift_room, drift_room);
        }
        const auto p = static_cast<float>(s.lfo_phase);
        const float base_a = base + offset_a;
        const float base_b = base + offset_b;
        float* ph = phase + per_sample * i;
        float* bs = bases + per_sample * i;
        if (voices == 1) {
            // A lone voice: the left and the right line at one LFO value, from lfo_morph.
            const float value = lfo_morph(p, morph);
            d[2 * i] = base_a + value * depth;
            d[2 * i + 1] = base_b + value * depth;
            continue;
        }
        for (std::size_t k = 0; k < per_sample; ++k) {
            ph[k] = p + static_cast<float>(k) * phase_offset;
            bs[k] = (k & 1) != 0 ? base_b : base_a;
        }
    }
    const std::size_t count = per_sample * n;

    // 2. The set's delays, four reads at a time (per_sample is 2 or 4, so n x per_sample fills
    // whole groups but for a last half group).
    if (voices != 1) {
        for (std::size_t k = count; k % 4 != 0; ++k) {
            phase[k] = 0.0f;
            bases[k] = 1.0f;
        }
        const delay::Lanes m = delay::splat(morph);
        const delay::Lanes dep = delay::splat(depth);
        for (std::size_t k = 0; k < count; k += 4) {
            delay::Lanes ph, bs;
            std::memcpy(&ph, phase + k, sizeof ph);
            std::memcpy(&bs, bases + k, sizeof bs);
            const delay::Lanes dk = bs + lfo_morph_lanes(ph, m) * dep;
            std::memcpy(d + k, &dk, sizeof dk);
        }
    } else {
        for (std::size_t k = count; k % 4 != 0; ++k) d[k] = 1.0f;
    }
    delay::ReadPlan<kReadsMax> plan_of_reads;
    delay::plan_reads(plan_of_reads, d, count, s.line_left.size());

    // 3. Pushes before this sample's reads (age 0 = this input), sums, tone and mix.
    SamplePlan plan;
    plan.voices = s.voices;
    plan.ramp = s.input_ramp;
    plan.fade = s.voice_fade;
    plan.pans = s.pans;
    const bool pair = delay::alternating_pair(s.line_left, s.line_right);
    for (std::size_t i = 0; i < n; ++i) {
        delay::delay_push(s.line_left, finite_or_zero(in[i].l) * plan.ramp);
        delay::delay_push(s.line_right, finite_or_zero(in[i].r) * plan.ramp);
        delay::Lanes multi{};
        delay::Lanes single{};
        if (voices == 1) {
            single = delay::delay_read_planned<2>(s.line_left, s.line_right, plan_of_reads, 2 * i, pair);
        } else if (per_sample == 2) {
            multi = delay::delay_read_planned<2>(s.line_left, s.line_right, plan_of_reads, 2 * i, pair);
        } else {
            multi = delay::delay_read_planned<4>(s.line_left, s.line_right, plan_of_reads, 4 * i, pair);
        }
        out[i] = sum_and_mix(s, plan, multi, single, in[i], frame);
    }
}

QUORLE_SIMD_BODY void chorus_run_body(ChorusState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                                      std::size_t n, bool same_frame) noexcept {
    for (std::size_t i = 0; i < n; i += kPassMax) {
        const std::size_t len = n - i < kPassMax ? n - i : kPassMax;
        if (same_frame && control_settled(s, frames[0])) {
            settled_pass(s, frames[0], in + i, out + i, len);
        } else {
            chorus_pass(s, frames + i, in + i, out + i, len);
        }
    }
}

QUORLE_AVX2 void chorus_run_avx2(ChorusState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                                 std::size_t n, bool same_frame) noexcept {
    chorus_run_body(s, frames, in, out, n, same_frame);
}

}  // namespace

void process_chorus_run(ChorusState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                        bool same_frame) noexcept {
    if (synthesis::quorle::simd_wide()) return chorus_run_avx2(s, frames, in, out, n, same_frame);
    chorus_run_body(s, frames, in, out, n, same_frame);
}

// One sample straight through, without the passes' notes (the chain takes single samples while
// an effect fades in or out).
StereoSample process_chorus(ChorusState& s, StereoSample in, const FxFrame& frame) noexcept {
    SamplePlan plan;
    const VoiceReads v = control_step(s, frame, plan);
    // Push before this sample's reads (age 0 = this input).
    delay::delay_push(s.line_left, finite_or_zero(in.l) * plan.ramp);
    delay::delay_push(s.line_right, finite_or_zero(in.r) * plan.ramp);
    delay::Lanes multi{};
    if (v.multi > 0) multi = voice_reads(s, v.multi, v.base_a, v.base_b, v.morph, v.phase, v.phase_offset, v.depth);
    delay::Lanes single{};
    if (v.single) single = single_voice(s, v.base_a, v.base_b, v.morph, v.phase, v.depth);
    return sum_and_mix(s, plan, multi, single, in, frame);
}

}  // namespace kestrune::effects::chorus
