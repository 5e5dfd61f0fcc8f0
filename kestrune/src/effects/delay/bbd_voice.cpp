// Real-time rules: only `bbd_voice_new` allocates.
#include "kestrune/src/effects/delay/bbd_voice.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::delay {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kDcPole = 238.76105f;  // 2 pi x 38 Hz
constexpr float kCoefFactors[4] = {1.0f, 0.85f, 0.7f, 1.2f};

std::size_t ceil_to_size(float v) noexcept {
    const float c = std::ceil(v);
    if (!(c > 0.0f)) return 0;
    return static_cast<std::size_t>(c);
}

}  // namespace

BbdVoice bbd_voice_new(float rate, float max_time, std::uint32_t noise_seed) {
    BbdVoice v;
    v.line = DelayLine(ceil_to_size(max_time * rate) + 4);
    v.rate = rate;
    v.max_time = max_time;
    v.dc_coef = std::exp(-kDcPole / rate);
    v.noise_state = noise_seed;
    v.cached_time = std::numeric_limits<float>::quiet_NaN();
    return v;
}

float delay_voice(BbdVoice& v, float x, float t, float fb, float high_coef, float low_coef) noexcept {
    const float fs = v.rate;
    t = std::isfinite(t) ? clamp_safe(t, 0.001f, v.max_time) : 0.001f;

    if (t != v.cached_time) {
        v.cached_time = t;
        v.clock_freq = clamp_safe(1024.0f / t, 1000.0f, 0.45f * fs);
        const float fc = clamp_safe(0.18f * v.clock_freq, 800.0f, 7500.0f);
        for (int k = 0; k < 4; ++k) {
            const float f = clamp_safe(kCoefFactors[k] * fc, 10.0f, 0.45f * fs);
            v.coef[k] = -std::expm1(-kTwoPi * f / fs);
        }
    }

    const float r = delay_read(v.line, t * fs - 1.0f);
    const float depth = clamp_safe(t / 1.5f, 0.0f, 1.0f);

    // Clock noise (32-bit xorshift) and clock whine.
    std::uint32_t n = v.noise_state;
    n ^= n << 13;
    n ^= n >> 17;
    n ^= n << 5;
    v.noise_state = n;
    const float u = static_cast<float>(n) * 0x1p-32f;
    const float noise = (2.0f * u - 1.0f) * 0.002f * depth;
    v.clock_phase += v.clock_freq / fs;
    while (v.clock_phase >= 1.0f) v.clock_phase -= 1.0f;
    const float whine = std::sin(kTwoPi * v.clock_phase) * 0.001f * depth;

    const float e = r + noise + whine;
    v.out_lp1 = flush_normal(v.out_lp1 + v.coef[0] * (e - v.out_lp1));
    v.out_lp2 = flush_normal(v.out_lp2 + v.coef[1] * (v.out_lp1 - v.out_lp2));

    if (!std::isfinite(v.dc_in) || !std::isfinite(v.dc_out)) {
        v.dc_in = 0.0f;
        v.dc_out = 0.0f;
    }
    const float y = v.out_lp2 - v.dc_in + v.dc_coef * v.dc_out;
    v.dc_in = v.out_lp2;
    v.dc_out = y;

    v.fb_lp = flush_normal(v.fb_lp + v.coef[2] * (y - v.fb_lp));
    v.loop_hc = flush_normal(v.loop_hc + high_coef * (v.fb_lp - v.loop_hc));
    v.loop_lc = flush_normal(v.loop_lc + low_coef * (v.loop_hc - v.loop_lc));
    const float loop = v.loop_hc - v.loop_lc;

    v.in_lp = flush_normal(v.in_lp + v.coef[3] * (x - v.in_lp));
    const float drive = v.in_lp + clamp_safe(fb, -0.95f, 0.95f) * loop;
    delay_push(v.line, flush_normal(std::tanh(1.5f * drive) / 1.5f));
    return y;
}

void clear_voice(BbdVoice& v) noexcept {
    delay_clear(v.line);
    v.clock_phase = 0.0f;
    v.loop_hc = v.loop_lc = 0.0f;
    v.dc_in = v.dc_out = 0.0f;
    v.in_lp = v.out_lp1 = v.out_lp2 = 0.0f;
    v.fb_lp = 0.0f;
}

}  // namespace kestrune::effects::delay
