#include "kestrune/src/effects/distortion/distortion.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/distortion/halfband.hpp"
#include "kestrune/src/effects/distortion/waveshape_lanes.hpp"
#include "kestrune/src/effects/eq/biquad_design.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

// The per-sample helpers below take and return 32-byte vectors, all inlined: no ABI is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kestrune::effects::distortion {

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kInputLimit = 100.0f;
constexpr float kToneHz = 1000.0f;
constexpr float kDcHz = 10.0f;
constexpr float kShapeFadeS = 0.01f;
constexpr float kPresenceMaxDb = 12.0f;
constexpr float kPresenceShelfHz = 3000.0f;
constexpr float kMinCutHz = 20.0f;
constexpr float kDefaultXoverHz = 150.0f;
constexpr float kMaxCutRatio = 0.45f;
constexpr float kDetectorFloor = 1e-10f;
constexpr float kGainLogMin = -3.91202307f;  // ln 0.02: the make-up gain ratio is held to 0.02..16
constexpr float kGainLogMax = 2.77258873f;   // ln 16
constexpr float kGainStepMax = 0.0575f;      // nepers per sample (0.5 dB)

float or_default(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

float one_pole_coeff(float time_s, float fs) noexcept { return 1.0f - std::exp(-1.0f / (time_s * fs)); }

struct Curve {
    DistShape shape;
    float drive;   // effective drive
    float offset;  // static offset of the curve at the bias
};

// The offset is cached per shape: the bias changes far less often than once a sample.
Curve curve_for(DistortionState& s, std::uint8_t shape_byte, float drive, float bias) noexcept {
    const auto shape = static_cast<DistShape>(shape_byte);
    Curve c{shape, shape_drive(shape, drive), 0.0f};
    if (!(bias == s.offset_bias[shape_byte])) {
        s.offset_bias[shape_byte] = bias;
        s.offset[shape_byte] = shape_offset(shape, bias);
    }
    c.offset = s.offset[shape_byte];
    return c;
}

void update_coefficients(DistortionState& s, float rate) noexcept {
    s.coef_rate = rate;
    const float fs = max_safe(rate, 1.0f);  // keeps every coefficient finite at absurd rates
    s.tone_pole = std::exp(-kTwoPi * kToneHz / fs);
    s.c50 = one_pole_coeff(0.050f, fs);
    s.c5 = one_pole_coeff(0.005f, fs);
    s.c2 = one_pole_coeff(0.002f, fs);
    s.c1 = one_pole_coeff(0.001f, fs);
    s.fade_step = 1.0f / (kShapeFadeS * fs);
    s.dc_pole = std::exp(-kTwoPi * kDcHz / fs);
}

using lanes::pair;
using lanes::splat;
using lanes::v4f;
using lanes::v4i;

QUORLE_LANES_INLINE v4i finite4(v4f v) noexcept { return (v - v) == 0.0f; }

// flush() per lane: v when normal and finite, else 0.
QUORLE_LANES_INLINE v4f flush4(v4f v) noexcept {
    const v4f a = lanes::abs4(v);
    return (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max()) ? v : splat(0.0f);
}

QUORLE_LANES_INLINE v4f clamp4(v4f v, float lo, float hi) noexcept {
    const v4f m = v > lo ? v : splat(lo);  // NaN takes lo, as clamp_safe
    return m < hi ? m : splat(hi);
}

// The parameters as used: non-finite ones replaced, ranges applied, cutoffs clamped.
inline __attribute__((always_inline)) DistSettings settings_from(const DistParams& p, float rate) noexcept {
    DistSettings q;
    q.drive = std::max(or_default(p.drive, 1.0f), 1.0f);
    q.tone = clamp_safe(or_default(p.tone, 0.5f), 0.0f, 1.0f);
    q.mix = clamp_safe(or_default(p.mix, 0.0f), 0.0f, 1.0f);
    q.bias = clamp_safe(or_default(p.bias, 0.0f), -1.0f, 1.0f);
    q.keep = clamp_safe(or_default(p.keep, 0.0f), 0.0f, 1.0f);
    q.shape = std::min<std::uint8_t>(p.shape, 2);
    // The upper bounds win at rates below 44.4 Hz.
    q.fs1 = max_safe(rate, 1.0f);
    q.low_cut_hz = min_safe(max_safe(or_default(p.low_cut, kMinCutHz), kMinCutHz), kMaxCutRatio * q.fs1);
    q.xover_hz = min_safe(max_safe(or_default(p.xover, kDefaultXoverHz), kMinCutHz), kMaxCutRatio * q.fs1);
    return q;
}

// A section's coefficients for the clamped cutoff fc, as its own step would refresh them.
void prepare_section(filter::SvfFilter& f, float fc, float fs1) noexcept {
    if (fc != f.cached_cutoff || fs1 != f.cached_rate) filter::svf_update_gain(f, fc, fs1);
    if (filter::kSqrt2 != f.cached_k) {
        const float g = f.g;
        f.cached_k = filter::kSqrt2;
        f.a1 = 1.0f / (1.0f + g * (g + filter::kSqrt2));
        f.a2 = g * f.a1;
        f.a3 = g * f.a2;
    }
}

// Brings one channel's rate-derived coefficients, section factors and presence shelf up to date;
// each part is recomputed only when what it depends on moved.
inline __attribute__((always_inline)) void prepare(DistortionState& s, const DistSettings& q, const DistParams& p,
                                                   float rate) noexcept {
    // Rate-derived coefficients (NaN never equals, so a NaN rate recomputes each sample).
    if (rate != s.coef_rate) update_coefficients(s, rate);
    if (!(q.low_cut_hz == s.section_cut && q.xover_hz == s.section_xover && q.fs1 == s.section_rate)) {
        s.section_cut = q.low_cut_hz;
        s.section_xover = q.xover_hz;
        s.section_rate = q.fs1;
        prepare_section(s.low_cut, q.low_cut_hz, q.fs1);
        prepare_section(s.xover_a, q.xover_hz, q.fs1);
        prepare_section(s.xover_b, q.xover_hz, q.fs1);
    }
    // The presence in 0.05 dB steps, cached on the value as given, and the shelf for it.
    if (!(p.presence == s.presence_key)) {
        s.presence_key = p.presence;
        float rounded = clamp_safe(or_default(p.presence, 0.0f), -kPresenceMaxDb, kPresenceMaxDb);
        if (rounded < kPresenceMaxDb) rounded = std::round(rounded * 20.0f) / 20.0f;
        s.presence_rounded = rounded;
    }
    const float presence = s.presence_rounded;
    if (presence != 0.0f && (presence != s.presence_db || rate != s.presence_rate)) {
        s.presence_db = presence;
        s.presence_rate = rate;
        eq::EqBand shelf{eq::EqBandKind::HighShelf, kPresenceShelfHz, presence, 0.0f};
        eq::biquad_set(s.presence, eq::design_biquad(shelf, rate));
    }
}

// Shape crossfade.
inline __attribute__((always_inline)) void advance_shape(DistortionState& s, std::uint8_t shape) noexcept {
    if (shape != s.shape) {
        s.old_shape = s.shape;
        s.shape = shape;
        s.last_in_old = s.last_in;
        s.shape_fade = std::min(0.0f + s.fade_step, 1.0f);
    } else if (s.shape_fade < 1.0f) {
        s.shape_fade = std::min(s.shape_fade + s.fade_step, 1.0f);
    }
}

// The bits of the parameters and the rate.
inline __attribute__((always_inline)) std::array<std::uint32_t, 10> params_key(const DistParams& p,
                                                                               float rate) noexcept {
    return {std::bit_cast<std::uint32_t>(p.drive),   std::bit_cast<std::uint32_t>(p.tone),
            std::bit_cast<std::uint32_t>(p.mix),     std::bit_cast<std::uint32_t>(p.bias),
            std::bit_cast<std::uint32_t>(p.low_cut), std::bit_cast<std::uint32_t>(p.presence),
            std::bit_cast<std::uint32_t>(p.xover),   std::bit_cast<std::uint32_t>(p.keep),
            std::bit_cast<std::uint32_t>(rate),      p.shape};
}

// The loudness detectors' mean squares, packed as {in a, in b, out a, out b}, back into the states.
inline __attribute__((always_inline)) void store_detectors(DistortionState& sa, DistortionState& sb, v4f slow,
                                                           v4f fast) noexcept {
    sa.slow_in = slow[0];
    sb.slow_in = slow[1];
    sa.slow_out = slow[2];
    sb.slow_out = slow[3];
    sa.fast_in = fast[0];
    sb.fast_in = fast[1];
    sa.fast_out = fast[2];
    sb.fast_out = fast[3];
}

// This sample's settings for channels a and b (the same state twice for one channel). The
// coefficients, the shelf and the sections' factors are functions of the parameters and the rate
// alone, so while these repeat bit for bit the previous sample's checks hold again.
inline __attribute__((always_inline)) DistSettings settings_for(DistortionState& sa, DistortionState& sb,
                                                                const DistParams& p, float rate) noexcept {
    const std::array<std::uint32_t, 10> key = params_key(p, rate);
    if (!(sa.params_known && sb.params_known && key == sa.params_key && key == sb.params_key)) {
        const DistSettings q = settings_from(p, rate);
        prepare(sa, q, p, rate);
        prepare(sb, q, p, rate);
        sa.params_key = key;
        sb.params_key = key;
        sa.params_known = true;
        sb.params_known = true;
        sa.settings = q;
        sb.settings = q;
    }
    advance_shape(sa, sa.settings.shape);
    if (&sa != &sb) advance_shape(sb, sb.settings.shape);
    return sa.settings;
}

// The two integrator states of one section of both channels.
struct SectionLanes {
    v4f s1;
    v4f s2;
};

QUORLE_LANES_INLINE SectionLanes load_section(const filter::SvfFilter& a, const filter::SvfFilter& b) noexcept {
    SectionLanes v{pair(a.state1, b.state1), pair(a.state2, b.state2)};
    const v4i ok = finite4(v.s1) & finite4(v.s2);  // non-finite states start again from 0
    v.s1 = ok ? v.s1 : splat(0.0f);
    v.s2 = ok ? v.s2 : splat(0.0f);
    return v;
}

QUORLE_LANES_INLINE void store_section(filter::SvfFilter& a, filter::SvfFilter& b, const SectionLanes& v) noexcept {
    a.state1 = v.s1[0];
    a.state2 = v.s2[0];
    b.state1 = v.s1[1];
    b.state2 = v.s2[1];
}

struct SectionOut {
    v4f low;
    v4f band;
};

// One Butterworth (k = sqrt 2) step of both channels' section with coefficients of f (both
// channels' are equal), then the tiny-state guard; the arithmetic of svf_step.
QUORLE_LANES_INLINE SectionOut section2(SectionLanes& v, const filter::SvfFilter& f, v4f in) noexcept {
    const v4f t = in - v.s2;
    const v4f band = f.a1 * v.s1 + f.a2 * t;
    const v4f low = v.s2 + f.a2 * v.s1 + f.a3 * t;
    v.s1 = 2.0f * band - v.s1;
    v.s2 = 2.0f * low - v.s2;
    const v4i tiny = (lanes::abs4(v.s1) < filter::kSvfTinyState) & (lanes::abs4(v.s2) < filter::kSvfTinyState);
    v.s1 = tiny ? splat(0.0f) : v.s1;
    v.s2 = tiny ? splat(0.0f) : v.s2;
    return SectionOut{low, band};
}

// Moves both channels' ring index on by one; a and b may be the same index (one channel).
QUORLE_LANES_INLINE void advance_index(std::uint32_t& a, std::uint32_t& b) noexcept {
    const std::uint32_t next_a = (a + 1) % kDistRing;
    const std::uint32_t next_b = (b + 1) % kDistRing;
    a = next_a;
    b = next_b;
}

// Pushes one value per channel into a doubled ring and returns the channel's 32 newest values.
QUORLE_LANES_INLINE const float* push_doubled(std::array<float, 2 * kDistRing>& ring, std::uint32_t pos,
                                              float v) noexcept {
    ring[pos] = v;
    ring[pos + kDistRing] = v;
    return &ring[pos + 1];  // [j] has age 31 - j
}

// The curves of two channels a and b (one channel: the same state twice) at both phases, on the
// lanes {odd a, odd b, even a, even b}; both states hold the same shape, old shape and fade state.
inline __attribute__((always_inline)) v4f curves(DistortionState& sa, DistortionState& sb, v4f odd, v4f even,
                                                 const DistSettings& q) noexcept {
    const Curve cur = curve_for(sa, sa.shape, q.drive, q.bias);
    curve_for(sb, sb.shape, q.drive, q.bias);  // keeps b's offset cache in step
    if (sa.first_sample) {
        sa.first_sample = false;
        sa.last_in = cur.drive * odd[0] + q.bias;
        sa.last_in_old = sa.last_in;
    }
    if (sb.first_sample) {
        sb.first_sample = false;
        sb.last_in = cur.drive * odd[1] + q.bias;
        sb.last_in_old = sb.last_in;
    }
    const v4f phase = __builtin_shufflevector(odd, even, 0, 1, 4, 5);
    const v4f x = cur.drive * phase + q.bias;
    const v4f x_prev = v4f{sa.last_in, sb.last_in, x[0], x[1]};
    v4f y;
    if (cur.shape == DistShape::Soft) {
        // The antiderivative at the previous input is the one computed a sample ago.
        const v4f f_x = lanes::soft_antiderivative4(x);
        const v4f f_prev = sa.soft_key == sa.last_in && sb.soft_key == sb.last_in
                               ? v4f{sa.soft_f, sb.soft_f, f_x[0], f_x[1]}
                               : lanes::soft_antiderivative4(x_prev);
        y = lanes::soft_mean4(x, x_prev, f_x, f_prev) - cur.offset;
        sa.soft_key = x[2];
        sa.soft_f = f_x[2];
        sb.soft_key = x[3];
        sb.soft_f = f_x[3];
    } else {
        y = lanes::shape_mean4(cur.shape, x, x_prev) - cur.offset;
    }
    sa.last_in = x[2];
    sb.last_in = x[3];
    if (sa.shape_fade < 1.0f) {
        const Curve old = curve_for(sa, sa.old_shape, q.drive, q.bias);
        curve_for(sb, sb.old_shape, q.drive, q.bias);
        const v4f x_old = old.drive * phase + q.bias;
        const v4f prev_old = v4f{sa.last_in_old, sb.last_in_old, x_old[0], x_old[1]};
        const v4f y_old = lanes::shape_mean4(old.shape, x_old, prev_old) - old.offset;
        const v4f fade = pair(sa.shape_fade, sb.shape_fade);
        y = y_old + (y - y_old) * fade;
        sa.last_in_old = x_old[2];
        sb.last_in_old = x_old[3];
    }
    return y;
}

// The curves' shape state of the two channels matches (always, unless they were driven apart).
inline bool same_curve_state(const DistortionState& a, const DistortionState& b) noexcept {
    return a.shape == b.shape && a.old_shape == b.old_shape && (a.shape_fade < 1.0f) == (b.shape_fade < 1.0f);
}

// One sample of channels a and b (the same state twice for one channel) with the sample's settings
// from settings_for; lanes {a, b, a, b}. Every coefficient is a function of the rate and the parameters alone, so a's serve both.
inline __attribute__((always_inline)) v4f tick_body(DistortionState& sa, DistortionState& sb, float in_a, float in_b,
                                                    const DistSettings& q) noexcept {
    // Input.
    v4f x = pair(in_a, in_b);
    x = finite4(x) ? clamp4(x, -kInputLimit, kInputLimit) : splat(0.0f);

    // Low cut (12 dB/oct Butterworth high-pass), then the 4th-order Linkwitz-Riley crossover:
    // low band and the matching all-passed high band, each section stepped once.
    SectionLanes lc = load_section(sa.low_cut, sb.low_cut);
    SectionLanes xa = load_section(sa.xover_a, sb.xover_a);
    SectionLanes xb = load_section(sa.xover_b, sb.xover_b);
    const SectionOut o_lc = section2(lc, sa.low_cut, x);
    const v4f hp = x - filter::kSqrt2 * o_lc.band - o_lc.low;
    const SectionOut o_a = section2(xa, sa.xover_a, hp);
    const v4f ap = hp - 2.0f * filter::kSqrt2 * o_a.band;
    const v4f low_b = section2(xb, sa.xover_b, o_a.low).low;
    store_section(sa.low_cut, sb.low_cut, lc);
    store_section(sa.xover_a, sb.xover_a, xa);
    store_section(sa.xover_b, sb.xover_b, xb);
    const v4f high = ap - low_b;
    const v4f drive_in = high + (1.0f - q.keep) * low_b;

    // Upsampling: odd is the interpolated value half a sample before even.
    advance_index(sa.up_pos, sb.up_pos);
    const float* up_a = push_doubled(sa.up_ring, sa.up_pos, drive_in[0]);
    const float* up_b = push_doubled(sb.up_ring, sb.up_pos, drive_in[1]);
    const v4f odd = 2.0f * halfband_dot2(up_a, up_b, drive_in[0], drive_in[1]);
    const v4f even = pair(up_a[31 - 15], up_b[31 - 15]);

    // Curves at both oversampled phases.
    v4f yc;
    if (&sa == &sb || same_curve_state(sa, sb)) {
        yc = curves(sa, sb, odd, even, q);
    } else {
        // Each lane depends on its own channel only, so this gives the same values.
        const v4f ya = curves(sa, sa, pair(odd[0], odd[0]), pair(even[0], even[0]), q);
        const v4f yb = curves(sb, sb, pair(odd[1], odd[1]), pair(even[1], even[1]), q);
        yc = v4f{ya[0], yb[0], ya[2], yb[2]};
    }

    // Downsampling.
    advance_index(sa.down_pos, sb.down_pos);
    const float* odd_a = push_doubled(sa.odd_ring, sa.down_pos, yc[0]);
    const float* odd_b = push_doubled(sb.odd_ring, sb.down_pos, yc[1]);
    const float* even_a = push_doubled(sa.even_ring, sa.down_pos, yc[2]);
    const float* even_b = push_doubled(sb.even_ring, sb.down_pos, yc[3]);
    v4f y = 0.5f * pair(even_a[31 - 16], even_b[31 - 16]) + halfband_dot2(odd_a, odd_b, yc[0], yc[1]);

    // Tone: a 1 kHz one-pole blended with the full band.
    v4f tone = pair(sa.tone_state, sb.tone_state);
    tone = flush4((1.0f - sa.tone_pole) * y + sa.tone_pole * tone);
    sa.tone_state = tone[0];
    sb.tone_state = tone[1];
    y = tone + q.tone * (y - tone);

    // Presence shelf (transposed direct form II), bypassed and its memory cleared at exactly 0 dB.
    if (sa.presence_rounded == 0.0f) {
        eq::biquad_clear(sa.presence);
        eq::biquad_clear(sb.presence);
    } else {
        const eq::Biquad& c = sa.presence;
        v4f s1 = pair(sa.presence.s1, sb.presence.s1);
        v4f s2 = pair(sa.presence.s2, sb.presence.s2);
        const v4f out = c.b0 * y + s1;
        s1 = c.b1 * y - c.a1 * out + s2;
        s2 = c.b2 * y - c.a2 * out;
        const v4i tiny = (lanes::abs4(s1) < eq::kBiquadTinyState) & (lanes::abs4(s2) < eq::kBiquadTinyState);
        s1 = tiny ? splat(0.0f) : s1;
        s2 = tiny ? splat(0.0f) : s2;
        sa.presence.s1 = s1[0];
        sa.presence.s2 = s2[0];
        sb.presence.s1 = s1[1];
        sb.presence.s2 = s2[1];
        y = out;
    }

    // DC blocker.
    v4f dc_x = pair(sa.dc_x, sb.dc_x);
    v4f dc_y = pair(sa.dc_y, sb.dc_y);
    const v4i dc_ok = finite4(dc_x) & finite4(dc_y);
    dc_x = dc_ok ? dc_x : splat(0.0f);
    dc_y = dc_ok ? dc_y : splat(0.0f);
    const v4f w = y - dc_x + sa.dc_pole * dc_y;
    sa.dc_x = y[0];
    sb.dc_x = y[1];
    sa.dc_y = w[0];
    sb.dc_y = w[1];

    // Compensation delays of 31 samples (the entry after the write index).
    advance_index(sa.ring_pos, sb.ring_pos);
    sa.low_ring[sa.ring_pos] = low_b[0];
    sa.dry_ring[sa.ring_pos] = ap[0];
    sa.drive_ring[sa.ring_pos] = drive_in[0];
    sb.low_ring[sb.ring_pos] = low_b[1];
    sb.dry_ring[sb.ring_pos] = ap[1];
    sb.drive_ring[sb.ring_pos] = drive_in[1];
    const std::uint32_t oldest_a = (sa.ring_pos + 1) % kDistRing;
    const std::uint32_t oldest_b = (sb.ring_pos + 1) % kDistRing;
    const v4f low_d = pair(sa.low_ring[oldest_a], sb.low_ring[oldest_b]);
    const v4f dry_d = pair(sa.dry_ring[oldest_a], sb.dry_ring[oldest_b]);
    const v4f in_d = pair(sa.drive_ring[oldest_a], sb.drive_ring[oldest_b]);

    // Loudness: make-up gain follows the ratio of the curve's input to its output. The mean
    // squares run packed as {in a, in b, out a, out b}, slow and fast.
    const v4f squares = __builtin_shufflevector(in_d * in_d, w * w, 0, 1, 4, 5);
    v4f slow = v4f{sa.slow_in, sb.slow_in, sa.slow_out, sb.slow_out};
    v4f fast = v4f{sa.fast_in, sb.fast_in, sa.fast_out, sb.fast_out};
    slow = flush4(slow + sa.c50 * (squares - slow));
    fast = flush4(fast + sa.c5 * (squares - fast));
    // Input dropped by more than 6 dB: the slow pair jumps to the fast one.
    const v4i dropped_in = 0.25f * slow > fast;
    const v4i dropped = __builtin_shufflevector(dropped_in, dropped_in, 0, 1, 0, 1);
    slow = dropped ? fast : slow;
    store_detectors(sa, sb, slow, fast);
    v4f gain_log = pair(sa.gain_log, sb.gain_log);
    const v4i above = slow > kDetectorFloor;
    const v4i measured = above & __builtin_shufflevector(above, above, 2, 3, 0, 1);
    if (lanes::any_lane(measured)) {
        // ln of the ratio sqrt(in / out), held to [ln 0.02, ln 16]; the logarithms of both mean
        // squares come from one call (lanes where a detector is empty are not used).
        const v4f logs = lanes::log4(slow);
        const v4f half_diff = 0.5f * (logs - __builtin_shufflevector(logs, logs, 2, 3, 0, 1));
        const v4f target = clamp4(half_diff, kGainLogMin, kGainLogMax);
        const v4f c = target >= gain_log ? splat(sa.c1) : splat(sa.c2);
        const v4f next = gain_log + clamp4((target - gain_log) * c, -kGainStepMax, kGainStepMax);
        gain_log = measured ? next : gain_log;
        sa.gain_log = gain_log[0];
        sb.gain_log = gain_log[1];
    }

    // Output.
    const v4f gain = lanes::exp4(gain_log);
    const v4f wet = gain * w + q.keep * low_d;
    return dry_d + q.mix * (wet - dry_d);
}

// ---- Runs of samples with steady settings ----------------------------------------------------
//
// A run whose parameters repeat bit for bit, with no shape crossfade and the curve already primed,
// is taken in passes, so that the long per-sample chains (the curves' exp and log1p, the make-up
// gain's log and exp) of different samples are independent and overlap, and the filters and
// curves run on both channels of several samples at once:
//   1. input, sections and compensation delays, sample by sample (short recursions);
//   2. upsampling, four samples of both channels to a vector; 3. the curves at every oversampled
//   point (antiderivatives of all points first); 4. downsampling, as upsampling;
//   5. tone, shelf, DC blocker and detectors, sample by sample; 6. the gain targets' logarithms;
//   7. the make-up gain recursion; 8. exp and the output.
// Every value is computed by the same float operations, lane by lane, as in tick_body, and the
// state is left as the same number of ticks would leave it.

constexpr std::size_t kRunMax = 32;  // samples per pass; longer runs are taken in pieces
// Linear histories: the 32 newest values before the run, then the run's values.
constexpr std::size_t kHistory = kDistRing + kRunMax;
// The same for both channels interleaved: [2 k + c] is channel c's k-th value.
constexpr std::size_t kPairHistory = 2 * kHistory;
// The curve's points of both channels interleaved: the previous inputs, then odd and even of
// each sample, padded for lanes of 4.
constexpr std::size_t kPairPoints = 4 * kRunMax + 8;

// A doubled ring's 32 newest values, oldest first, into h[0..31].
QUORLE_LANES_INLINE void ring_to_history(const std::array<float, 2 * kDistRing>& ring, std::uint32_t pos,
                                         float* h) noexcept {
    __builtin_memcpy(h, &ring[pos + 1], kDistRing * sizeof(float));
}

// A plain ring's 32 values, oldest (the entry after the index pos) first, into h[0..31].
QUORLE_LANES_INLINE void ring_to_history(const std::array<float, kDistRing>& ring, std::uint32_t pos,
                                         float* h) noexcept {
    const std::uint32_t first = pos + 1;  // entries first..31, then 0..pos
    __builtin_memcpy(h, ring.data() + first, (kDistRing - first) * sizeof(float));
    __builtin_memcpy(h + (kDistRing - first), ring.data(), first * sizeof(float));
}

// The distortion values of two frames are the same bits.
QUORLE_LANES_INLINE bool same_dist_bits(const FxFrame& a, const FxFrame& b) noexcept {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    return ((bits(a.dist_drive) ^ bits(b.dist_drive)) | (bits(a.dist_tone) ^ bits(b.dist_tone)) |
            (bits(a.dist_mix) ^ bits(b.dist_mix)) | (bits(a.dist_bias) ^ bits(b.dist_bias)) |
            (bits(a.dist_low_cut) ^ bits(b.dist_low_cut)) | (bits(a.dist_presence) ^ bits(b.dist_presence)) |
            (bits(a.dist_xover) ^ bits(b.dist_xover)) | (bits(a.dist_keep) ^ bits(b.dist_keep)) |
            static_cast<std::uint32_t>(a.dist_shape ^ b.dist_shape)) == 0;
}

// The three sections' factors are finite. The sections are then stable and fed at most
// kInputLimit, so their states stay finite and the per-sample guard of load_section never acts.
inline bool sections_finite(const DistortionState& s) noexcept {
    const filter::SvfFilter* f[3] = {&s.low_cut, &s.xover_a, &s.xover_b};
    bool ok = true;
    for (const filter::SvfFilter* x : f)
        ok = ok && std::isfinite(x->a1) && std::isfinite(x->a2) && std::isfinite(x->a3);
    return ok;
}

// The curve over the interleaved points of both channels: y[j] = curve(x[j + 2], x[j]) - offset
// for j < m, and f[j] the Soft curve's antiderivative at x[j] for j < m + 2 (x padded to m + 4).
// Each lane depends only on its own inputs, as in curves().
QUORLE_LANES_INLINE void curve_pairs(const Curve& cur, const float* x, float* f, float* y, std::size_t m) noexcept {
    if (cur.shape == DistShape::Soft) {
        for (std::size_t k = 0; k < m + 2; k += 4) {
            const v4f v = lanes::soft_antiderivative4(lanes::load4(x + k));
            __builtin_memcpy(f + k, &v, sizeof v);
        }
        for (std::size_t k = 0; k < m; k += 4) {
            const v4f v = lanes::soft_mean4(lanes::load4(x + k + 2), lanes::load4(x + k), lanes::load4(f + k + 2),
                                            lanes::load4(f + k)) -
                          cur.offset;
            __builtin_memcpy(y + k, &v, sizeof v);
        }
    } else {
        for (std::size_t k = 0; k < m; k += 4) {
            const v4f v = lanes::shape_mean4(cur.shape, lanes::load4(x + k + 2), lanes::load4(x + k)) - cur.offset;
            __builtin_memcpy(y + k, &v, sizeof v);
        }
    }
}

// Lanes 0 and 1 (channels a and b) of v into an interleaved history as its k-th pair.
QUORLE_LANES_INLINE void put_pair(float* h, std::size_t k, v4f v) noexcept {
    __builtin_memcpy(h + 2 * k, &v, 2 * sizeof(float));
}

// The k-th pair of an interleaved history as lanes {a, b, a, b}.
QUORLE_LANES_INLINE v4f get_pair(const float* h, std::size_t k) noexcept { return pair(h[2 * k], h[2 * k + 1]); }

// a[0..31] and b[0..31] interleaved into h[0..63], and back.
QUORLE_LANES_INLINE void interleave32(const float* a, const float* b, float* h) noexcept {
    for (std::size_t k = 0; k < kDistRing; k += 4) {
        const v4f va = lanes::load4(a + k);
        const v4f vb = lanes::load4(b + k);
        const v4f lo = __builtin_shufflevector(va, vb, 0, 4, 1, 5);
        const v4f hi = __builtin_shufflevector(va, vb, 2, 6, 3, 7);
        __builtin_memcpy(h + 2 * k, &lo, sizeof lo);
        __builtin_memcpy(h + 2 * k + 4, &hi, sizeof hi);
    }
}

QUORLE_LANES_INLINE void deinterleave32(const float* h, float* a, float* b) noexcept {
    for (std::size_t k = 0; k < kDistRing; k += 4) {
        const v4f lo = lanes::load4(h + 2 * k);
        const v4f hi = lanes::load4(h + 2 * k + 4);
        const v4f va = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
        const v4f vb = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
        __builtin_memcpy(a + k, &va, sizeof va);
        __builtin_memcpy(b + k, &vb, sizeof vb);
    }
}

// A ring's index after a run: the run leaves each ring rotated so that its newest value sits
// last (only the order relative to the index matters), which makes the copies at the next run's
// start and end whole fixed-size blocks.
constexpr std::uint32_t kRunRingPos = kDistRing - 1;

// Two channels' rings (doubled or plain, index pa and pb): their 32 newest values, oldest first,
// into the interleaved h[0..63].
template <std::size_t N>
QUORLE_LANES_INLINE void rings_to_pairs(const std::array<float, N>& ra, std::uint32_t pa,
                                        const std::array<float, N>& rb, std::uint32_t pb, float* h) noexcept {
    constexpr std::size_t kOldest = N - kDistRing;  // where the oldest of the 32 is at kRunRingPos
    if (pa == kRunRingPos && pb == kRunRingPos) return interleave32(&ra[kOldest], &rb[kOldest], h);
    alignas(16) float ta[kDistRing], tb[kDistRing];
    ring_to_history(ra, pa, ta);
    ring_to_history(rb, pb, tb);
    interleave32(ta, tb, h);
}

// Back into the rings after n pushes, leaving their indexes at kRunRingPos: h[2 (n + j) + c] has
// age 31 - j.
template <std::size_t N>
QUORLE_LANES_INLINE void pairs_to_rings(const float* h, std::size_t n, std::array<float, N>& ra,
                                        std::array<float, N>& rb) noexcept {
    constexpr std::size_t kOldest = N - kDistRing;
    deinterleave32(h + 2 * n, &ra[kOldest], &rb[kOldest]);
    if constexpr (N == 2 * kDistRing) {  // the doubled ring's twins
        __builtin_memcpy(ra.data(), &ra[kDistRing], kDistRing * sizeof(float));
        __builtin_memcpy(rb.data(), &rb[kDistRing], kDistRing * sizeof(float));
    }
}

// n (1..kRunMax) samples of both channels with settings q, which settings_for has given for each
// of them; no crossfade, curves primed.
inline __attribute__((always_inline)) void run_steady(DistortionState& sa, DistortionState& sb, const StereoSample* in,
                                                      StereoSample* out, std::size_t n,
                                                      const DistSettings& q) noexcept {
    using lanes::v8f;
    // The batched passes (filters, curves) take samples four at a time: n4 samples, those past n
    // fed zeros and never stored.
    const std::size_t n4 = (n + 3) & ~std::size_t{3};
    // Interleaved histories of both channels (pairs.., oldest first): the curve's input (also the
    // upsampler's), the low band and the dry path. Every push into the upsampler's ring goes into
    // the curve-input ring too, so the two rings hold the same values.
    alignas(32) float up[kPairHistory], low[kPairHistory], dry[kPairHistory];
    rings_to_pairs(sa.up_ring, sa.up_pos, sb.up_ring, sb.up_pos, up);
    rings_to_pairs(sa.low_ring, sa.ring_pos, sb.low_ring, sb.ring_pos, low);
    rings_to_pairs(sa.dry_ring, sa.ring_pos, sb.dry_ring, sb.ring_pos, dry);

    // 1. Input, low cut and crossover, sample by sample.
    {
        SectionLanes lc = load_section(sa.low_cut, sb.low_cut);
        SectionLanes xa = load_section(sa.xover_a, sb.xover_a);
        SectionLanes xb = load_section(sa.xover_b, sb.xover_b);
        // The states stay finite (sections_finite), so the guard of load_section acts at most
        // once, on the states loaded above.
        for (std::size_t i = 0; i < n; ++i) {
            v4f x = pair(in[i].l, in[i].r);
            x = finite4(x) ? clamp4(x, -kInputLimit, kInputLimit) : splat(0.0f);
            const SectionOut o_lc = section2(lc, sa.low_cut, x);
            const v4f hp = x - filter::kSqrt2 * o_lc.band - o_lc.low;
            const SectionOut o_a = section2(xa, sa.xover_a, hp);
            const v4f ap = hp - 2.0f * filter::kSqrt2 * o_a.band;
            const v4f lo = section2(xb, sa.xover_b, o_a.low).low;
            const v4f high = ap - lo;
            const v4f drive_in = high + (1.0f - q.keep) * lo;
            put_pair(up, kDistRing + i, drive_in);
            put_pair(low, kDistRing + i, lo);
            put_pair(dry, kDistRing + i, ap);
        }
        store_section(sa.low_cut, sb.low_cut, lc);
        store_section(sa.xover_a, sb.xover_a, xa);
        store_section(sa.xover_b, sb.xover_b, xb);
        for (std::size_t k = 2 * (kDistRing + n); k < 2 * (kDistRing + n4); ++k) up[k] = 0.0f;
    }

    // 2. Upsampling and the curve's input at both phases: the points x[m] of each channel, the
    // previous input first, then odd and even of each sample (odd half a sample before even),
    // interleaved as x[2 m + c].
    const Curve cur = curve_for(sa, sa.shape, q.drive, q.bias);
    curve_for(sb, sb.shape, q.drive, q.bias);  // keeps b's offset cache in step
    alignas(32) float x[kPairPoints];
    x[0] = sa.last_in;
    x[1] = sb.last_in;
    for (std::size_t i = 0; i < n4; i += 4) {
        const v8f odd = 2.0f * halfband_pairs4(&up[2 * (i + 1)]);
        const v8f even = lanes::load8(&up[2 * (i + 1 + 16)]);
        const v8f xo = cur.drive * odd + q.bias;
        const v8f xe = cur.drive * even + q.bias;
        const v8f first = __builtin_shufflevector(xo, xe, 0, 1, 8, 9, 2, 3, 10, 11);
        const v8f second = __builtin_shufflevector(xo, xe, 4, 5, 12, 13, 6, 7, 14, 15);
        __builtin_memcpy(&x[2 + 4 * i], &first, sizeof first);
        __builtin_memcpy(&x[2 + 4 * i + 8], &second, sizeof second);
    }
    for (std::size_t k = 2 + 4 * n4; k < kPairPoints; ++k) x[k] = 0.0f;
    pairs_to_rings(up, n, sa.up_ring, sb.up_ring);
    pairs_to_rings(up, n, sa.drive_ring, sb.drive_ring);
    pairs_to_rings(low, n, sa.low_ring, sb.low_ring);
    pairs_to_rings(dry, n, sa.dry_ring, sb.dry_ring);
    sa.up_pos = sb.up_pos = sa.ring_pos = sb.ring_pos = kRunRingPos;

    // 3. Curves at all 2 n4 points of each channel: y[2 k + c] = curve(x[2 (k + 1) + c], x[2 k + c]).
    alignas(32) float f[kPairPoints], y[kPairPoints];
    curve_pairs(cur, x, f, y, 4 * n4);
    sa.last_in = x[4 * n];
    sb.last_in = x[4 * n + 1];
    if (cur.shape == DistShape::Soft) {
        sa.soft_key = x[4 * n];
        sa.soft_f = f[4 * n];
        sb.soft_key = x[4 * n + 1];
        sb.soft_f = f[4 * n + 1];
    }

    // 4. Downsampling: the curve's odd and even outputs as interleaved histories, then the sums.
    alignas(32) float odd_h[kPairHistory], even_h[kPairHistory];
    rings_to_pairs(sa.odd_ring, sa.down_pos, sb.odd_ring, sb.down_pos, odd_h);
    rings_to_pairs(sa.even_ring, sa.down_pos, sb.even_ring, sb.down_pos, even_h);
    for (std::size_t i = 0; i < n4; i += 4) {
        const v8f y0 = lanes::load8(&y[4 * i]);
        const v8f y1 = lanes::load8(&y[4 * i + 8]);
        const v8f o = __builtin_shufflevector(y0, y1, 0, 1, 4, 5, 8, 9, 12, 13);
        const v8f e = __builtin_shufflevector(y0, y1, 2, 3, 6, 7, 10, 11, 14, 15);
        __builtin_memcpy(&odd_h[2 * (kDistRing + i)], &o, sizeof o);
        __builtin_memcpy(&even_h[2 * (kDistRing + i)], &e, sizeof e);
    }
    alignas(32) float ys[2 * kRunMax];
    for (std::size_t i = 0; i < n4; i += 4) {
        const v8f v = 0.5f * lanes::load8(&even_h[2 * (i + 1 + 15)]) + halfband_pairs4(&odd_h[2 * (i + 1)]);
        __builtin_memcpy(&ys[2 * i], &v, sizeof v);
    }
    pairs_to_rings(odd_h, n, sa.odd_ring, sb.odd_ring);
    pairs_to_rings(even_h, n, sa.even_ring, sb.even_ring);
    sa.down_pos = sb.down_pos = kRunRingPos;

    // 5. Tone, presence shelf, DC blocker and the level detectors.
    alignas(32) float ws[2 * kRunMax];  // interleaved pairs
    alignas(32) v4f slows[kRunMax + 1];
    alignas(32) v4i measured[kRunMax];
    {
        v4f tone = pair(sa.tone_state, sb.tone_state);
        const bool shelf = sa.presence_rounded != 0.0f;
        const eq::Biquad& c = sa.presence;
        v4f s1 = pair(sa.presence.s1, sb.presence.s1);
        v4f s2 = pair(sa.presence.s2, sb.presence.s2);
        v4f dc_x = pair(sa.dc_x, sb.dc_x);
        v4f dc_y = pair(sa.dc_y, sb.dc_y);
        v4f slow = v4f{sa.slow_in, sb.slow_in, sa.slow_out, sb.slow_out};
        v4f fast = v4f{sa.fast_in, sb.fast_in, sa.fast_out, sb.fast_out};
        for (std::size_t i = 0; i < n; ++i) {
            v4f y = get_pair(ys, i);
            tone = flush4((1.0f - sa.tone_pole) * y + sa.tone_pole * tone);
            y = tone + q.tone * (y - tone);
            if (shelf) {
                const v4f o = c.b0 * y + s1;
                s1 = c.b1 * y - c.a1 * o + s2;
                s2 = c.b2 * y - c.a2 * o;
                const v4i tiny = (lanes::abs4(s1) < eq::kBiquadTinyState) & (lanes::abs4(s2) < eq::kBiquadTinyState);
                s1 = tiny ? splat(0.0f) : s1;
                s2 = tiny ? splat(0.0f) : s2;
                y = o;
            }
            const v4i dc_ok = finite4(dc_x) & finite4(dc_y);
            dc_x = dc_ok ? dc_x : splat(0.0f);
            dc_y = dc_ok ? dc_y : splat(0.0f);
            const v4f w = y - dc_x + sa.dc_pole * dc_y;
            dc_x = y;
            dc_y = w;
            put_pair(ws, i, w);

            const v4f in_d = get_pair(up, i + 1);
            const v4f squares = __builtin_shufflevector(in_d * in_d, w * w, 0, 1, 4, 5);
            slow = flush4(slow + sa.c50 * (squares - slow));
            fast = flush4(fast + sa.c5 * (squares - fast));
            const v4i dropped_in = 0.25f * slow > fast;
            const v4i dropped = __builtin_shufflevector(dropped_in, dropped_in, 0, 1, 0, 1);
            slow = dropped ? fast : slow;
            slows[i] = slow;
            const v4i above = slow > kDetectorFloor;
            measured[i] = above & __builtin_shufflevector(above, above, 2, 3, 0, 1);
        }
        sa.tone_state = tone[0];
        sb.tone_state = tone[1];
        if (shelf) {
            sa.presence.s1 = s1[0];
            sa.presence.s2 = s2[0];
            sb.presence.s1 = s1[1];
            sb.presence.s2 = s2[1];
        } else {
            eq::biquad_clear(sa.presence);
            eq::biquad_clear(sb.presence);
        }
        sa.dc_x = dc_x[0];
        sb.dc_x = dc_x[1];
        sa.dc_y = dc_y[0];
        sb.dc_y = dc_y[1];
        store_detectors(sa, sb, slow, fast);
    }

    // 6. The gain targets: ln sqrt(in / out) of every sample, held to [ln 0.02, ln 16].
    // Two samples to a vector; each lane as log4 and clamp4 give it.
    alignas(32) v4f targets[kRunMax + 1];
    slows[n] = splat(1.0f);  // padding for an odd n, never used
    for (std::size_t i = 0; i < n; i += 2) {
        const v8f logs = lanes::log8(__builtin_shufflevector(slows[i], slows[i + 1], 0, 1, 2, 3, 4, 5, 6, 7));
        const v8f half_diff = 0.5f * (logs - __builtin_shufflevector(logs, logs, 2, 3, 0, 1, 6, 7, 4, 5));
        const v8f floored = half_diff > kGainLogMin ? half_diff : v8f{} + kGainLogMin;  // NaN takes the floor
        const v8f t = floored < kGainLogMax ? floored : v8f{} + kGainLogMax;
        targets[i] = __builtin_shufflevector(t, t, 0, 1, 2, 3);
        targets[i + 1] = __builtin_shufflevector(t, t, 4, 5, 6, 7);
    }

    // 7. The make-up gain follows its targets; lanes 2 and 3 repeat 0 and 1 as a reload would.
    alignas(32) float gains[2 * kRunMax];  // interleaved pairs
    {
        v4f gain_log = pair(sa.gain_log, sb.gain_log);
        for (std::size_t i = 0; i < n; ++i) {
            const v4f target = targets[i];
            const v4f c = target >= gain_log ? splat(sa.c1) : splat(sa.c2);
            const v4f next = gain_log + clamp4((target - gain_log) * c, -kGainStepMax, kGainStepMax);
            const v4f moved = measured[i] ? next : gain_log;
            gain_log = __builtin_shufflevector(moved, moved, 0, 1, 0, 1);
            put_pair(gains, i, gain_log);
        }
        sa.gain_log = gain_log[0];
        sb.gain_log = gain_log[1];
    }

    // 8. Output, four samples of both channels to a vector, every operation lane by lane.
    for (std::size_t k = 2 * n; k < 2 * n4; ++k) {
        gains[k] = 0.0f;  // padding, never stored
        ws[k] = 0.0f;
    }
    for (std::size_t i = 0; i < n; i += 4) {
        const v8f gain = lanes::exp8(lanes::load8(&gains[2 * i]));
        const v8f w = lanes::load8(&ws[2 * i]);
        const v8f low_d = lanes::load8(&low[2 * (i + 1)]);
        const v8f dry_d = lanes::load8(&dry[2 * (i + 1)]);
        const v8f wet = gain * w + q.keep * low_d;
        const v8f y = dry_d + q.mix * (wet - dry_d);
        if (n - i >= 4) {
            static_assert(sizeof(StereoSample) == 2 * sizeof(float));
            __builtin_memcpy(static_cast<void*>(out + i), &y, sizeof y);
        } else {
            for (std::size_t j = 0; j < n - i; ++j) out[i + j] = StereoSample{y[2 * j], y[2 * j + 1]};
        }
    }
}

inline __attribute__((always_inline)) v4f tick_lanes(DistortionState& sa, DistortionState& sb, float in_a, float in_b,
                                                     const DistParams& p, float rate) noexcept {
    const DistSettings q = settings_for(sa, sb, p, rate);
    return tick_body(sa, sb, in_a, in_b, q);
}

}  // namespace

DistParams dist_params_from(const FxFrame& f) noexcept {
    DistParams p;
    p.drive = f.dist_drive;
    p.tone = f.dist_tone;
    p.mix = f.dist_mix;
    p.bias = f.dist_bias;
    p.low_cut = f.dist_low_cut;
    p.presence = f.dist_presence;
    p.xover = f.dist_xover;
    p.keep = f.dist_keep;
    p.shape = f.dist_shape;
    return p;
}

QUORLE_SIMD_BODY float distortion_tick_body(DistortionState& s, float input, const DistParams& p, float rate) noexcept {
    return tick_lanes(s, s, input, input, p, rate)[0];
}

QUORLE_AVX2 static float distortion_tick_avx2(DistortionState& s, float input, const DistParams& p,
                                              float rate) noexcept {
    return distortion_tick_body(s, input, p, rate);
}

float distortion_tick(DistortionState& s, float input, const DistParams& p, float rate) noexcept {
    if (synthesis::quorle::simd_wide()) return distortion_tick_avx2(s, input, p, rate);
    return distortion_tick_body(s, input, p, rate);
}

QUORLE_SIMD_BODY StereoSample distortion_tick_stereo_body(std::array<DistortionState, 2>& s, StereoSample in,
                                                          const DistParams& p, float rate) noexcept {
    const v4f y = tick_lanes(s[0], s[1], in.l, in.r, p, rate);
    return StereoSample{y[0], y[1]};
}

QUORLE_AVX2 static StereoSample distortion_tick_stereo_avx2(std::array<DistortionState, 2>& s, StereoSample in,
                                                            const DistParams& p, float rate) noexcept {
    return distortion_tick_stereo_body(s, in, p, rate);
}

StereoSample distortion_tick_stereo(std::array<DistortionState, 2>& s, StereoSample in, const DistParams& p,
                                    float rate) noexcept {
    if (synthesis::quorle::simd_wide()) return distortion_tick_stereo_avx2(s, in, p, rate);
    return distortion_tick_stereo_body(s, in, p, rate);
}

QUORLE_SIMD_BODY void process_distortion_run_body(std::array<DistortionState, 2>& s, const FxFrame* frames,
                                                  const StereoSample* in, StereoSample* out, std::size_t n, float rate,
                                                  bool same_frame) noexcept {
    DistortionState& sa = s[0];
    DistortionState& sb = s[1];
    std::size_t i = 0;
    while (i < n) {
        const DistParams p = dist_params_from(frames[i]);
        // This sample's settings, exactly as its own tick would take them.
        const DistSettings q = settings_for(sa, sb, p, rate);
        const bool steady = !sa.first_sample && !sb.first_sample && sa.shape_fade >= 1.0f && sb.shape_fade >= 1.0f &&
                            same_curve_state(sa, sb) && sections_finite(sa) && sections_finite(sb);
        if (!steady) {
            const v4f y = tick_body(sa, sb, in[i].l, in[i].r, q);
            out[i] = StereoSample{y[0], y[1]};
            ++i;
            continue;
        }
        // The following samples with the same parameter bits (and rate): their settings_for changes nothing
        // (same key, same shape, no fade), so the whole stretch shares q.
        std::size_t end = i + 1;
        if (same_frame) {
            end = std::min(n, i + kRunMax);
        } else {
            while (end < n && end - i < kRunMax && same_dist_bits(frames[end], frames[i])) ++end;
        }
        run_steady(sa, sb, in + i, out + i, end - i, q);
        i = end;
    }
}

QUORLE_AVX2 static void process_distortion_run_avx2(std::array<DistortionState, 2>& s, const FxFrame* frames,
                                                    const StereoSample* in, StereoSample* out, std::size_t n,
                                                    float rate, bool same_frame) noexcept {
    return process_distortion_run_body(s, frames, in, out, n, rate, same_frame);
}

void process_distortion_run(std::array<DistortionState, 2>& s, const FxFrame* frames, const StereoSample* in,
                            StereoSample* out, std::size_t n, float rate, bool same_frame) noexcept {
    if (synthesis::quorle::simd_wide()) return process_distortion_run_avx2(s, frames, in, out, n, rate, same_frame);
    return process_distortion_run_body(s, frames, in, out, n, rate, same_frame);
}

}  // namespace kestrune::effects::distortion
