#include "kestrune/src/effects/distortion/distortion.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/distortion/halfband.hpp"
#include "kestrune/src/effects/eq/biquad_design.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::distortion {

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kPi = 3.14159265f;
constexpr float kInputLimit = 100.0f;
constexpr float kToneHz = 1000.0f;
constexpr float kDcHz = 10.0f;
constexpr float kShapeFadeS = 0.01f;
constexpr float kPresenceMaxDb = 12.0f;
constexpr float kPresenceShelfHz = 3000.0f;
constexpr float kMinCutHz = 20.0f;
constexpr float kDefaultXoverHz = 150.0f;
constexpr float kMaxCutRatio = 0.45f;
constexpr float kFoldDriveScale = 7.0f / 19.0f;  // maps drive 1..20 to 1..8
constexpr float kDetectorFloor = 1e-10f;
constexpr float kGainRatioMin = 0.02f;
constexpr float kGainRatioMax = 16.0f;
constexpr float kGainStepMax = 0.0575f;  // nepers per sample (0.5 dB)

float or_default(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

float one_pole_coeff(float time_s, float fs) noexcept { return 1.0f - std::exp(-1.0f / (time_s * fs)); }

struct Curve {
    DistShape shape;
    float drive;   // effective drive
    float offset;  // static offset of the curve at the bias
};

float curve_offset(DistShape shape, float bias) noexcept {
    if (bias == 0.0f) return 0.0f;
    switch (shape) {
        case DistShape::Soft: return std::tanh(bias);
        case DistShape::Hard: return bias;
        case DistShape::Fold: return std::sin(kPi / 2.0f * bias);
    }
    return 0.0f;
}

// The offset is cached per shape: the bias changes far less often than once a sample.
Curve curve_for(DistortionState& s, std::uint8_t shape_byte, float drive, float bias) noexcept {
    const auto shape = static_cast<DistShape>(shape_byte);
    Curve c{shape, drive, 0.0f};
    if (shape == DistShape::Fold) c.drive = 1.0f + (drive - 1.0f) * kFoldDriveScale;
    if (!(bias == s.offset_bias[shape_byte])) {
        s.offset_bias[shape_byte] = bias;
        s.offset[shape_byte] = curve_offset(shape, bias);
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

// One Butterworth (k = sqrt 2) section step with the tiny-state guard.
inline __attribute__((always_inline)) filter::SvfOutputs section(filter::SvfFilter& f, float in, float fc,
                                                                  float rate) noexcept {
    const filter::SvfOutputs o = filter::svf_step(f, in, fc, filter::kSqrt2, rate);
    filter::svf_flush_tiny(f);
    return o;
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

QUORLE_WIDE_SIMD float distortion_tick(DistortionState& s, float input, const DistParams& p, float rate) noexcept {
    // 1. Coefficients (NaN never equals, so a NaN rate recomputes each sample, from the rate held to >= 1).
    if (rate != s.coef_rate) update_coefficients(s, rate);

    // 2. Input.
    const float x = std::isfinite(input) ? clamp_safe(input, -kInputLimit, kInputLimit) : 0.0f;

    // 3. Parameters.
    const float drive = std::max(or_default(p.drive, 1.0f), 1.0f);
    const float tone = clamp_safe(or_default(p.tone, 0.5f), 0.0f, 1.0f);
    const float mix = clamp_safe(or_default(p.mix, 0.0f), 0.0f, 1.0f);
    const float bias = clamp_safe(or_default(p.bias, 0.0f), -1.0f, 1.0f);
    const float low_cut = or_default(p.low_cut, kMinCutHz);
    if (!(p.presence == s.presence_key)) {
        s.presence_key = p.presence;
        float rounded = clamp_safe(or_default(p.presence, 0.0f), -kPresenceMaxDb, kPresenceMaxDb);
        if (rounded < kPresenceMaxDb) rounded = std::round(rounded * 20.0f) / 20.0f;
        s.presence_rounded = rounded;
    }
    const float presence = s.presence_rounded;
    const float xover = or_default(p.xover, kDefaultXoverHz);
    const float keep = clamp_safe(or_default(p.keep, 0.0f), 0.0f, 1.0f);
    const std::uint8_t shape = std::min<std::uint8_t>(p.shape, 2);

    // 4. Shape crossfade.
    if (shape != s.shape) {
        s.old_shape = s.shape;
        s.shape = shape;
        s.last_in_old = s.last_in;
        s.shape_fade = std::min(0.0f + s.fade_step, 1.0f);
    } else if (s.shape_fade < 1.0f) {
        s.shape_fade = std::min(s.shape_fade + s.fade_step, 1.0f);
    }

    // 5. Low cut (12 dB/oct Butterworth high-pass). The upper bound wins at rates below 44.4 Hz.
    const float fs1 = max_safe(rate, 1.0f);
    const float fc = min_safe(max_safe(low_cut, kMinCutHz), kMaxCutRatio * fs1);
    const float hp = section(s.low_cut, x, fc, fs1).high;

    // 6. Crossover: 4th-order Linkwitz-Riley low band and the matching all-passed high band,
    //    each section stepped once and all its outputs taken from that step.
    const float fx = min_safe(max_safe(xover, kMinCutHz), kMaxCutRatio * fs1);
    const filter::SvfOutputs a = section(s.xover_a, hp, fx, fs1);
    const float ap = hp - 2.0f * filter::kSqrt2 * a.band;
    const float low_b = section(s.xover_b, a.low, fx, fs1).low;
    const float high = ap - low_b;
    const float drive_in = high + (1.0f - keep) * low_b;

    // 7. Upsampling: odd is the interpolated value half a sample before even.
    s.up_pos = (s.up_pos + 1) % kDistRing;
    s.up_ring[s.up_pos] = drive_in;
    s.up_ring[s.up_pos + kDistRing] = drive_in;
    const float* up = &s.up_ring[s.up_pos + 1];  // up[j] has age 31 - j
    const float odd = 2.0f * halfband_dot(up);
    const float even = up[31 - 15];

    // 8. Curve settings.
    const Curve cur = curve_for(s, s.shape, drive, bias);

    // 9. Prime the curves' memory.
    if (s.first_sample) {
        s.first_sample = false;
        s.last_in = cur.drive * odd + bias;
        s.last_in_old = s.last_in;
    }

    // 10. Curve at both oversampled phases.
    const float xa = cur.drive * odd + bias;
    const float xb = cur.drive * even + bias;
    float ya = 0.0f;
    float yb = 0.0f;
    if (cur.shape == DistShape::Soft) {
        // Same values as waveshape(Soft, ...), with the antiderivative of the previous input reused.
        const float f_last = s.soft_key == s.last_in ? s.soft_f : soft_antiderivative(s.last_in);
        const float f_a = soft_antiderivative(xa);
        const float f_b = soft_antiderivative(xb);
        ya = soft_mean(xa, s.last_in, f_a, f_last) - cur.offset;
        yb = soft_mean(xb, xa, f_b, f_a) - cur.offset;
        s.soft_key = xb;
        s.soft_f = f_b;
    } else {
        ya = waveshape(cur.shape, xa, s.last_in) - cur.offset;
        yb = waveshape(cur.shape, xb, xa) - cur.offset;
    }
    s.last_in = xb;
    if (s.shape_fade < 1.0f) {
        const Curve old = curve_for(s, s.old_shape, drive, bias);
        const float xa_old = old.drive * odd + bias;
        const float ya_old = waveshape(old.shape, xa_old, s.last_in_old) - old.offset;
        const float xb_old = old.drive * even + bias;
        const float yb_old = waveshape(old.shape, xb_old, xa_old) - old.offset;
        ya = ya_old + (ya - ya_old) * s.shape_fade;
        yb = yb_old + (yb - yb_old) * s.shape_fade;
        s.last_in_old = xb_old;
    }

    // 11. Downsampling.
    s.down_pos = (s.down_pos + 1) % kDistRing;
    s.odd_ring[s.down_pos] = ya;
    s.odd_ring[s.down_pos + kDistRing] = ya;
    s.even_ring[s.down_pos] = yb;
    s.even_ring[s.down_pos + kDistRing] = yb;
    const float* odd_hist = &s.odd_ring[s.down_pos + 1];    // age 31 - j
    const float* even_hist = &s.even_ring[s.down_pos + 1];
    float y = 0.5f * even_hist[31 - 16] + halfband_dot(odd_hist);

    // 12. Tone: a 1 kHz one-pole blended with the full band.
    s.tone_state = flush_normal((1.0f - s.tone_pole) * y + s.tone_pole * s.tone_state);
    y = s.tone_state + tone * (y - s.tone_state);

    // 13. Presence shelf, bypassed (and its memory cleared) at exactly 0 dB.
    if (presence == 0.0f) {
        eq::biquad_clear(s.presence);
    } else {
        if (presence != s.presence_db || rate != s.presence_rate) {
            s.presence_db = presence;
            s.presence_rate = rate;
            eq::EqBand shelf{eq::EqBandKind::HighShelf, kPresenceShelfHz, presence, 0.0f};
            eq::biquad_set(s.presence, eq::design_biquad(shelf, rate));
        }
        y = eq::biquad_step(s.presence, y);
    }

    // 14. DC blocker.
    if (!std::isfinite(s.dc_x) || !std::isfinite(s.dc_y)) {
        s.dc_x = 0.0f;
        s.dc_y = 0.0f;
    }
    const float w = y - s.dc_x + s.dc_pole * s.dc_y;
    s.dc_x = y;
    s.dc_y = w;

    // 15. Compensation delays of 31 samples (the entry after the write index).
    s.ring_pos = (s.ring_pos + 1) % kDistRing;
    s.low_ring[s.ring_pos] = low_b;
    s.dry_ring[s.ring_pos] = ap;
    s.drive_ring[s.ring_pos] = drive_in;
    const std::uint32_t oldest = (s.ring_pos + 1) % kDistRing;
    const float low_d = s.low_ring[oldest];
    const float dry_d = s.dry_ring[oldest];
    const float in_d = s.drive_ring[oldest];

    // 16. Loudness: make-up gain follows the ratio of the curve's input to its output.
    s.slow_in = flush_normal(s.slow_in + s.c50 * (in_d * in_d - s.slow_in));
    s.slow_out = flush_normal(s.slow_out + s.c50 * (w * w - s.slow_out));
    s.fast_in = flush_normal(s.fast_in + s.c5 * (in_d * in_d - s.fast_in));
    s.fast_out = flush_normal(s.fast_out + s.c5 * (w * w - s.fast_out));
    if (0.25f * s.slow_in > s.fast_in) {  // input dropped by more than 6 dB
        s.slow_in = s.fast_in;
        s.slow_out = s.fast_out;
    }
    if (s.slow_in > kDetectorFloor && s.slow_out > kDetectorFloor) {
        const float target = std::log(clamp_safe(std::sqrt(s.slow_in / s.slow_out), kGainRatioMin, kGainRatioMax));
        const float c = target >= s.gain_log ? s.c1 : s.c2;
        s.gain_log += clamp_safe((target - s.gain_log) * c, -kGainStepMax, kGainStepMax);
    }

    // 17. Output.
    if (!(s.gain_log == s.gain_key)) {
        s.gain_key = s.gain_log;
        s.gain = std::exp(s.gain_log);
    }
    const float wet = s.gain * w + keep * low_d;
    return dry_d + mix * (wet - dry_d);
}

}  // namespace kestrune::effects::distortion
