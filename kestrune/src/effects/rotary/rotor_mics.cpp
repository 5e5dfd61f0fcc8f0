#include "kestrune/src/effects/rotary/rotor_mics.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/rotary/rotary.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::rotary {

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kMinDistance = 0.001f;  // m
constexpr float kTinyState = 1e-24f;

// Eight lanes, one per microphone path (the order of kMicLanes); one register with AVX2, two
// otherwise. Each lane performs the same IEEE operations in the same order as one path computed
// alone (no FMA), so both variants give identical results.
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F8 splat(float v) noexcept { return F8{v, v, v, v, v, v, v, v}; }

// Whole-register moves (a plain copy through memory would stall on store forwarding).
[[gnu::always_inline]] inline F8 join(F4 lo, F4 hi) noexcept {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline F4 low_half(F8 v) noexcept { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline F4 high_half(F8 v) noexcept { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
[[gnu::always_inline]] inline F4 load4(const float* p) noexcept {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline F8 load8(const float* p) noexcept {
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Correctly rounded like sqrtf per lane (negative and NaN lanes give NaN as sqrtf does).
[[gnu::always_inline]] inline F8 lanes_sqrt(F8 v) noexcept {
    return join(_mm_sqrt_ps(low_half(v)), _mm_sqrt_ps(high_half(v)));
}

// clamp_safe(v, lo, hi) per lane for bounds that are not NaN.
[[gnu::always_inline]] inline F8 lanes_clamp(F8 v, F8 lo, F8 hi) noexcept {
    const F8 m = v > lo ? v : lo;
    return m < hi ? m : hi;
}

// Rows become columns: afterwards r0 holds element 0 of every former row, and so on.
[[gnu::always_inline]] inline void transpose(F4& r0, F4& r1, F4& r2, F4& r3) noexcept {
    __m128 a = r0, b = r1, c = r2, d = r3;
    _MM_TRANSPOSE4_PS(a, b, c, d);
    r0 = a;
    r1 = b;
    r2 = c;
    r3 = d;
}

// cos and sin of both rotor angles (2 pi times the phase in turns).
struct RotorAngles {
    float horn_cos = 1.0f;
    float horn_sin = 0.0f;
    float drum_cos = 1.0f;
    float drum_sin = 0.0f;
};
[[gnu::always_inline]] inline RotorAngles angles_of(double horn_phase, double drum_phase) noexcept {
    RotorAngles a;
    rotor_cos_sin(kTwoPi * static_cast<float>(horn_phase), a.horn_cos, a.horn_sin);
    rotor_cos_sin(kTwoPi * static_cast<float>(drum_phase), a.drum_cos, a.drum_sin);
    return a;
}

// The four samples of ages i + 2 .. i - 1 (oldest first) that end at buffer index `top` (age
// i - 1), wrapping at the start of the buffer; `mask` is the length minus 1 (a power of two).
[[gnu::always_inline]] inline F4 window(const float* b, std::int32_t top, std::int32_t mask) noexcept {
    if (top >= 3) return load4(b + top - 3);
    return F4{b[(top - 3) & mask], b[(top - 2) & mask], b[(top - 1) & mask], b[top]};
}

}  // namespace

FacingTable facing_table(const std::array<float, kRotaryTableSize>& gain,
                         const std::array<float, kRotaryTableSize>& lowpass) noexcept {
    FacingTable t{};
    for (std::size_t i = 0; i + 1 < kRotaryTableSize; ++i) {
        t[i] = FacingStep{gain[i], gain[i + 1] - gain[i], lowpass[i], lowpass[i + 1] - lowpass[i]};
    }
    return t;
}

float linear_read(const delay::DelayLine& line, float age_samples) noexcept {
    return linear_read_at(line, linear_age(line, age_samples));
}

namespace {

// What the reads and the low-pass states need from the rotor angles and the microphone layout.
struct Geometry {
    F8 amp;    // d / dist x facing gain
    F8 coeff;  // facing low-pass coefficient
    F8 x;      // fraction of the read position (lane 5: the bass read's)
    I8 whole;  // whole samples of the read position
    F4 w0, w1, w2, w3;  // cubic weights of the horn lanes
};

[[gnu::always_inline]] inline Geometry geometry(const RotaryState& s, const RotorAngles& a) noexcept {
    const float hc = a.horn_cos;
    const float hs = a.horn_sin;
    const float dc = a.drum_cos;
    const float ds = a.drum_sin;
    const float hrc = s.horn_radius * hc;
    const float hrs = s.horn_radius * hs;
    const float drc = s.drum_radius * dc;
    const float drs = s.drum_radius * ds;

    // Direct path: dx = mx - radius c, facing (c, s). Image source: dx' = mx + 0.52 + radius c,
    // facing (-c, s); s dy - c dx' is s dy + (-c) dx' exactly, so one lane formula serves both.
    const F8 lane_x = load8(s.mic_lane_x.data());
    const F8 lane_y = load8(s.mic_lane_y.data());
    const F8 sign{-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
    const F8 cx{hc, -hc, hc, -hc, dc, -dc, dc, -dc};
    const F8 sn{hs, hs, hs, hs, ds, ds, ds, ds};
    const F8 dx = lane_x + sign * F8{hrc, hrc, hrc, hrc, drc, drc, drc, drc};
    const F8 dy = lane_y - F8{hrs, hrs, hrs, hrs, drs, drs, drs, drs};
    const F8 root = lanes_sqrt(dx * dx + dy * dy);
    const F8 dist = root < splat(kMinDistance) ? splat(kMinDistance) : root;  // std::max(root, min)
    const F8 cos_angle = (cx * dx + sn * dy) / dist;

    // Facing angle to gain and low-pass coefficient, interpolated in the tables.
    // clamp((1 - clamp(cos, -1, 1)) / 2, 0, 1) x 64: the outer clamp never acts (1 - [-1, 1] stays
    // in [0, 2]) and halving then scaling by 64 is scaling by 32, both exact.
    const F8 t = (splat(1.0f) - lanes_clamp(cos_angle, splat(-1.0f), splat(1.0f))) * splat(32.0f);  // 0..64
    const I8 last{63, 63, 63, 63, 63, 63, 63, 63};
    I8 idx = __builtin_convertvector(t, I8);
    idx = idx < last ? idx : last;
    const F8 f = t - __builtin_convertvector(idx, F8);
    F4 rows[kMicLanes];
    for (std::size_t j = 0; j < kMicLanes; ++j) rows[j] = load4(&s.facing[static_cast<std::size_t>(idx[j])].gain);
    transpose(rows[0], rows[1], rows[2], rows[3]);
    transpose(rows[4], rows[5], rows[6], rows[7]);
    const F8 gain = join(rows[0], rows[4]) + join(rows[1], rows[5]) * f;

    Geometry g;
    g.coeff = join(rows[2], rows[6]) + join(rows[3], rows[7]) * f;
    g.amp = splat(s.mic_distance_key) / dist * gain;

    // Read positions at the propagation distance: the horn lanes as delay_read (ages held to
    // 1..n-3), the drum lanes as linear_read (ages held to 0..n-1). Lane 5 (the drum has no
    // reflection) reads the bass line at bass_age.
    const auto n = static_cast<std::int32_t>(s.horn_line.size());
    const auto cubic_max = static_cast<float>(n - 3);
    const auto linear_max = static_cast<float>(n - 1);
    const F8 age_lo{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const F8 age_hi{cubic_max, cubic_max, cubic_max, cubic_max, linear_max, linear_max, linear_max, linear_max};
    const F8 age = lanes_clamp(dist * splat(s.samples_per_metre), age_lo, age_hi);
    g.whole = __builtin_convertvector(age, I8);
    g.x = age - __builtin_convertvector(g.whole, F8);
    const F4 hx = low_half(g.x);
    const F4 one{1.0f, 1.0f, 1.0f, 1.0f};
    const F4 two{2.0f, 2.0f, 2.0f, 2.0f};
    const F4 six{6.0f, 6.0f, 6.0f, 6.0f};
    g.w0 = -hx * (hx - one) * (hx - two) / six;
    g.w1 = (hx + one) * (hx - one) * (hx - two) / two;
    g.w2 = -(hx + one) * hx * (hx - two) / two;
    g.w3 = (hx + one) * hx * (hx - one) / six;
    g.whole[5] = static_cast<std::int32_t>(s.bass_age.whole);
    g.x[5] = s.bass_age.frac;
    return g;
}

// The reads, the microphone low-pass states and the outputs, after this sample's push.
[[gnu::always_inline]] inline RotorOutputs play(RotaryState& s, const Geometry& g) noexcept {
    // The three lines have the same power-of-two length.
    const auto n = static_cast<std::int32_t>(s.horn_line.size());
    const std::int32_t mask = n - 1;
    const I8 whole = g.whole;
    // Buffer index of age whole - 1 (horn) and of age whole (drum, bass): write_pos - 1 - age, wrapped.
    const auto hw = static_cast<std::int32_t>(s.horn_line.write_pos) + n;
    const auto dw = static_cast<std::int32_t>(s.drum_line.write_pos) + n - 1;
    const auto bw = static_cast<std::int32_t>(s.bass_line.write_pos) + n - 1;
    const I8 top = (I8{hw, hw, hw, hw, dw, bw, dw, dw} - whole) & mask;

    const float* hb = s.horn_line.buffer.data();
    F4 w[kMicLanes];
    for (int j = 0; j < 4; ++j) w[j] = window(hb, top[j], mask);
    for (int j = 4; j < 7; ++j) {
        const delay::DelayLine& line = j == 5 ? s.bass_line : s.drum_line;
        if (whole[j] < mask) {
            w[j] = window(line.buffer.data(), top[j], mask);
        } else {  // the oldest sample: the next older one is held to it
            const float y = line.buffer[static_cast<std::size_t>(top[j])];
            w[j] = F4{0.0f, 0.0f, y, y};
        }
    }
    w[7] = F4{};
    transpose(w[0], w[1], w[2], w[3]);  // ages i + 2, i + 1, i, i - 1 of the horn lanes
    transpose(w[4], w[5], w[6], w[7]);  // w[6] = age i + 1, w[7] = age i of the other lanes

    const F4 horn_v = g.w0 * w[3] + g.w1 * w[2] + g.w2 * w[1] + g.w3 * w[0];
    const F4 linear_v = w[7] + (w[6] - w[7]) * high_half(g.x);
    const F8 v = join(horn_v, linear_v);

    // Microphone low-pass states, flushed when tiny; only the lanes of paths in use are kept.
    F8 state = join(load4(s.horn_mic_states.data()), load4(s.drum_mic_states.data()));
    F8 next = state + (v - state) * g.coeff;
    const I8 magnitude = (I8)next & 0x7fffffff;
    next = (F8)magnitude < splat(kTinyState) ? splat(0.0f) : next;
    const bool reflected = s.horn_reflection > 0.0f;
    const std::int32_t r_off = reflected ? 0 : -1;
    const I8 hold{0, r_off, 0, r_off, 0, -1, 0, -1};
    state = hold != 0 ? state : next;
    const F4 horn_states = low_half(state);
    const F4 drum_states = high_half(state);
    std::memcpy(s.horn_mic_states.data(), &horn_states, sizeof horn_states);
    std::memcpy(s.drum_mic_states.data(), &drum_states, sizeof drum_states);

    const F8 out = g.amp * next;
    RotorOutputs o;
    o.drum = StereoSample{out[4], out[6]};
    o.bass = linear_v[1];
    if (!reflected) {
        o.horn = StereoSample{out[0], out[2]};
    } else {
        const float refl = s.horn_reflection;
        o.horn = StereoSample{out[0] + out[1] * refl, out[2] + out[3] * refl};
    }
    return o;
}

}  // namespace

// Lane inserts, extracts and shuffles are single instructions on whole registers with the wider
// instruction set.
QUORLE_WIDE_SIMD RotorOutputs rotor_mics(RotaryState& s) noexcept {
    return play(s, geometry(s, angles_of(s.horn_phase, s.drum_phase)));
}

}  // namespace kestrune::effects::rotary
