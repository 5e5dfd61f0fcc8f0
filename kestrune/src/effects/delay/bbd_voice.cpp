// Real-time rules: only `bbd_voice_new` allocates.
#include "kestrune/src/effects/delay/bbd_voice.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/lane_tanh.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"

namespace kestrune::effects::delay {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kDcPole = 238.76105f;  // 2 pi x 38 Hz
// Multiples of the base cutoff: entries 0 and 1 serve the two output low-passes, 2 the feedback
// low-pass and 3 the input low-pass.
constexpr float kCoefFactors[4] = {1.0f, 0.85f, 0.7f, 1.2f};

std::size_t ceil_to_size(float v) noexcept {
    const float c = std::ceil(v);
    // The negated test also catches NaN, so a NaN, zero or negative length becomes 0 before the
    // cast.
    if (!(c > 0.0f)) return 0;
    return static_cast<std::size_t>(c);
}

using LaneWords = std::uint32_t __attribute__((vector_size(16)));

// flush_normal per lane: the value when normal and finite, else 0.
inline Lanes flush_lanes(Lanes v) noexcept {
    constexpr LaneInts kAbs = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const Lanes a = (Lanes)((LaneInts)v & kAbs);
    // NaN fails both comparisons and infinity fails the upper one; the resulting all-ones or
    // all-zeros mask keeps a lane's bits or makes it +0.
    const LaneInts normal = (a >= splat(0x1p-126f)) & (a <= splat(0x1.fffffep127f));
    return (Lanes)((LaneInts)v & normal);
}

// The voice's clock frequency and filter coefficients for time t (s).
void update_coefficients(BbdVoice& v, float t) noexcept {
    const float fs = v.rate;
    v.cached_time = t;
    // Longer delays mean a slower clock and darker filters: t = 0.1 s gives 10240 Hz and fc =
    // 1843.2 Hz, while 0.3 s gives about 3413 Hz, whose 614 Hz cutoff is raised to 800.
    v.clock_freq = clamp_safe(1024.0f / t, 1000.0f, 0.45f * fs);
    const float fc = clamp_safe(0.18f * v.clock_freq, 800.0f, 7500.0f);
    for (int k = 0; k < 4; ++k) {
        const float f = clamp_safe(kCoefFactors[k] * fc, 10.0f, 0.45f * fs);
        // One-pole coefficient 1 - exp(-2 pi f / fs); expm1 keeps its precision when f is small
        // against fs.
        v.coef[k] = -std::expm1(-kTwoPi * f / fs);
    }
}

// N voices (1 or 2) advanced side by side, voice k in lane k; every lane does what one voice
// alone does. Unused lanes are not stored.
template <int N>
inline void voice_lanes(BbdVoice* const (&v)[N], const float (&x)[N], float t_in, float fb, float high_coef,
                        float low_coef, float (&out)[N]) noexcept {
    static_assert(N == 1 || N == 2);
    Lanes t{}, fs{};
    for (int k = 0; k < N; ++k) {
        BbdVoice& voice = *v[k];
        // A non-finite time falls back to 1 ms, and a max_time below 1 ms wins over that lower
        // bound.
        const float tk = std::isfinite(t_in) ? clamp_safe(t_in, 0.001f, voice.max_time) : 0.001f;
        if (tk != voice.cached_time) {
            // The coefficients depend on the time and the rate alone: a second voice at the same
            // time and rate takes the first one's.
            if (k > 0 && tk == t[0] && voice.rate == v[0]->rate) {
                // Lane 0 has already been handled, so its coefficients are current for t[0] and
                // can be copied without another expm1 pass.
                voice.cached_time = tk;
                voice.clock_freq = v[0]->clock_freq;
                for (int c = 0; c < 4; ++c) voice.coef[c] = v[0]->coef[c];
            } else {
                update_coefficients(voice, tk);
            }
        }
        t[k] = tk;
        fs[k] = voice.rate;
    }
    // Gathers one field of every voice into lanes (unused lanes are 0).
    const auto gather = [&](auto field) {
        if constexpr (N == 1)
            return Lanes{field(*v[0]), 0.0f, 0.0f, 0.0f};
        else
            return Lanes{field(*v[0]), field(*v[1]), 0.0f, 0.0f};
    };

    Lanes r;
    if constexpr (N == 2) {
        // Two voices at one delay on a pair of lines pushed together share a read point, kept
        // while the time holds still.
        const Lanes d = t * fs - 1.0f;
        const DelayLine& la = v[0]->line;
        const DelayLine& lb = v[1]->line;
        // The shared read point lives in voice 0 and is valid for both lines only while delay,
        // size and write position all match; otherwise each lane is read at its own delay.
        if (d[0] == d[1] && la.size() == lb.size() && la.write_pos == lb.write_pos &&
            update_read_point(v[0]->read_point, la.size(), d[0])) {
            const auto [ra, rb] = delay_read_pair_at(la, lb, v[0]->read_point);
            r = Lanes{ra, rb, 0.0f, 0.0f};
        } else {
            r = delay_read_alternating<2>(la, lb, d);
        }
    } else {
        const DelayLine* const lines[4] = {&v[0]->line, nullptr, nullptr, nullptr};
        r = delay_read_lanes<1>(lines, t * fs - 1.0f);
    }
    // Noise and whine grow with delay time up to 1.5 s: at 0.3 s depth is 0.2, so noise peaks at
    // 0.0004 and whine at 0.0002.
    const Lanes depth_raw = t / 1.5f;
    const Lanes depth0 = depth_raw > splat(0.0f) ? depth_raw : splat(0.0f);
    const Lanes depth = depth0 < splat(1.0f) ? depth0 : splat(1.0f);

    // Clock noise (32-bit xorshift) and clock whine.
    LaneWords n{};
    for (int k = 0; k < N; ++k) n[k] = v[k]->noise_state;
    n ^= n << 13;
    n ^= n >> 17;
    n ^= n << 5;
    for (int k = 0; k < N; ++k) v[k]->noise_state = n[k];
    // n as a float, rounded once: both halves convert exactly and the sum rounds like a direct
    // conversion of the unsigned value.
    const Lanes n_float = __builtin_convertvector((LaneInts)(n >> 16), Lanes) * 65536.0f +
                          __builtin_convertvector((LaneInts)(n & 0xffffu), Lanes);
    const Lanes u = n_float * 0x1p-32f;
    const Lanes noise = (2.0f * u - 1.0f) * 0.002f * depth;
    // Unused lanes compute 0 / 0 here and carry NaN onwards, so the loops that wrap and store must
    // stop at N.
    Lanes phase = gather([](const BbdVoice& b) { return b.clock_phase; }) +
                  gather([](const BbdVoice& b) { return b.clock_freq; }) / fs;
    phase = phase >= splat(1.0f) ? phase - 1.0f : phase;
    for (int k = 0; k < N; ++k) {
        while (phase[k] >= 1.0f) phase[k] -= 1.0f;  // only after an increment of a whole turn
        v[k]->clock_phase = phase[k];
    }
    const Lanes whine = sine_turns(phase) * 0.001f * depth;

    const Lanes e = r + noise + whine;
    Lanes out_lp1 = gather([](const BbdVoice& b) { return b.out_lp1; });
    Lanes out_lp2 = gather([](const BbdVoice& b) { return b.out_lp2; });
    // Each stage is flushed before it is stored, and the second low-pass takes the first one's new
    // value, not last sample's.
    out_lp1 = flush_lanes(out_lp1 + gather([](const BbdVoice& b) { return b.coef[0]; }) * (e - out_lp1));
    out_lp2 = flush_lanes(out_lp2 + gather([](const BbdVoice& b) { return b.coef[1]; }) * (out_lp1 - out_lp2));

    Lanes dc_in = gather([](const BbdVoice& b) { return b.dc_in; });
    Lanes dc_out = gather([](const BbdVoice& b) { return b.dc_out; });
    constexpr Lanes kMax = splat(0x1.fffffep127f);
    constexpr LaneInts kAbs = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    // If either DC-blocker memory is infinite or NaN, both are zeroed for that lane, because y is
    // stored unflushed and would otherwise keep circulating.
    const LaneInts finite = ((Lanes)((LaneInts)dc_in & kAbs) <= kMax) & ((Lanes)((LaneInts)dc_out & kAbs) <= kMax);
    dc_in = (Lanes)((LaneInts)dc_in & finite);
    dc_out = (Lanes)((LaneInts)dc_out & finite);
    // DC blocker: input minus previous input plus dc_coef times previous output, with dc_coef
    // about 0.99504 at 48 kHz.
    const Lanes y = out_lp2 - dc_in + gather([](const BbdVoice& b) { return b.dc_coef; }) * dc_out;

    Lanes fb_lp = gather([](const BbdVoice& b) { return b.fb_lp; });
    Lanes loop_hc = gather([](const BbdVoice& b) { return b.loop_hc; });
    Lanes loop_lc = gather([](const BbdVoice& b) { return b.loop_lc; });
    Lanes in_lp = gather([](const BbdVoice& b) { return b.in_lp; });
    fb_lp = flush_lanes(fb_lp + gather([](const BbdVoice& b) { return b.coef[2]; }) * (y - fb_lp));
    loop_hc = flush_lanes(loop_hc + high_coef * (fb_lp - loop_hc));
    loop_lc = flush_lanes(loop_lc + low_coef * (loop_hc - loop_lc));
    // Subtracting the low-passed copy removes the lows, so high_coef sets the loop's top end and
    // low_coef its bottom end.
    const Lanes loop = loop_hc - loop_lc;

    Lanes xs{x[0], 0.0f, 0.0f, 0.0f};
    if constexpr (N == 2) xs[1] = x[1];
    in_lp = flush_lanes(in_lp + gather([](const BbdVoice& b) { return b.coef[3]; }) * (xs - in_lp));
    // Feedback gain stays within +-0.95, and a NaN fb becomes -0.95.
    const Lanes drive = in_lp + clamp_safe(fb, -0.95f, 0.95f) * loop;
    // Slope is 1 for small signals and the level written is bounded near +-0.667; a drive of 1
    // gives about 0.603.
    const Lanes pushed = flush_lanes(tanh_lanes(1.5f * drive) / 1.5f);

    for (int k = 0; k < N; ++k) {
        BbdVoice& voice = *v[k];
        voice.out_lp1 = out_lp1[k];
        voice.out_lp2 = out_lp2[k];
        // The DC blocker's input this sample becomes its previous input on the next call.
        voice.dc_in = out_lp2[k];
        voice.dc_out = y[k];
        voice.fb_lp = fb_lp[k];
        voice.loop_hc = loop_hc[k];
        voice.loop_lc = loop_lc[k];
        voice.in_lp = in_lp[k];
        // The push follows the read, so this sample's input cannot appear in the y returned by the
        // same call.
        delay_push(voice.line, pushed[k]);
        out[k] = y[k];
    }
}

}  // namespace

BbdVoice bbd_voice_new(float rate, float max_time, std::uint32_t noise_seed) {
    BbdVoice v;
    // The 4 extra samples leave room beyond the longest delay: 0.5 s at 48 kHz gives 24004.
    v.line = DelayLine(ceil_to_size(max_time * rate) + 4);
    v.rate = rate;
    v.max_time = max_time;
    v.dc_coef = std::exp(-kDcPole / rate);
    // The seed must be nonzero, since xorshift maps 0 to 0 and the noise would stop varying.
    v.noise_state = noise_seed;
    // NaN compares unequal to every time, which forces the first call to compute the coefficients.
    v.cached_time = std::numeric_limits<float>::quiet_NaN();
    return v;
}

float delay_voice(BbdVoice& v, float x, float t, float fb, float high_coef, float low_coef) noexcept {
    BbdVoice* const voices[1] = {&v};
    const float xs[1] = {x};
    float y[1];
    voice_lanes<1>(voices, xs, t, fb, high_coef, low_coef, y);
    return y[0];
}

std::pair<float, float> delay_voice_pair(BbdVoice& a, BbdVoice& b, float x_a, float x_b, float t, float fb,
                                         float high_coef, float low_coef) noexcept {
    // The two must be distinct voices: passing one twice would load the same state into both lanes
    // and push two samples into its line.
    BbdVoice* const voices[2] = {&a, &b};
    const float xs[2] = {x_a, x_b};
    float y[2];
    voice_lanes<2>(voices, xs, t, fb, high_coef, low_coef, y);
    return {y[0], y[1]};
}

void clear_voice(BbdVoice& v) noexcept {
    // Cached time, clock frequency and coefficients stay, as they depend only on time and rate;
    // the noise generator also continues from its current state.
    delay_clear_written(v.line);
    v.clock_phase = 0.0f;
    v.loop_hc = v.loop_lc = 0.0f;
    v.dc_in = v.dc_out = 0.0f;
    v.in_lp = v.out_lp1 = v.out_lp2 = 0.0f;
    v.fb_lp = 0.0f;
}

}  // namespace kestrune::effects::delay
