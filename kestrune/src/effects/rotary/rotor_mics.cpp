#include "kestrune/src/effects/rotary/rotor_mics.hpp"

#include <bit>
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
constexpr std::int32_t kTinyStateBits = std::bit_cast<std::int32_t>(kTinyState);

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
// A vector of V's lanes from consecutive elements at p (unaligned).
template <typename V, typename T>
[[gnu::always_inline]] inline V load_lanes(const T* p) noexcept {
    V v;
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
    if (top >= 3) return load_lanes<F4>(b + top - 3);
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

FacingColumns facing_columns(const FacingTable& t) noexcept {
    FacingColumns c{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        c.gain[i] = t[i].gain;
        c.gain_step[i] = t[i].gain_step;
        c.lowpass[i] = t[i].lowpass;
        c.lowpass_step[i] = t[i].lowpass_step;
    }
    return c;
}

namespace {

// What the reads and the low-pass states need from the rotor angles and the microphone layout.
struct Geometry {
    F8 amp;             // d / dist x facing gain
    F8 coeff;           // facing low-pass coefficient
    F8 x;               // fraction of the read position (lane 5: the bass read's)
    I8 whole;           // whole samples of the read position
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
    const F8 lane_x = load_lanes<F8>(s.mic_lane_x.data());
    const F8 lane_y = load_lanes<F8>(s.mic_lane_y.data());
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
    for (std::size_t j = 0; j < kMicLanes; ++j)
        rows[j] = load_lanes<F4>(&s.facing[static_cast<std::size_t>(idx[j])].gain);
    transpose(rows[0], rows[1], rows[2], rows[3]);
    transpose(rows[4], rows[5], rows[6], rows[7]);
    const F8 gain = join(rows[0], rows[4]) + join(rows[1], rows[5]) * f;

    Geometry g;
    g.coeff = join(rows[2], rows[6]) + join(rows[3], rows[7]) * f;
    g.amp = splat(s.mic_distance_key) / dist * gain;

    // Read positions at the propagation distance: the horn lanes as delay_read (ages held to
    // 1..n-3), the drum lanes with linear interpolation (ages held to 0..n-1). Lane 5 (the drum has no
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
    F8 state = join(load_lanes<F4>(s.horn_mic_states.data()), load_lanes<F4>(s.drum_mic_states.data()));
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
QUORLE_SIMD_BODY RotorOutputs rotor_mics_body(RotaryState& s) noexcept {
    return play(s, geometry(s, angles_of(s.horn_phase, s.drum_phase)));
}

QUORLE_AVX2 static RotorOutputs rotor_mics_avx2(RotaryState& s) noexcept { return rotor_mics_body(s); }

RotorOutputs rotor_mics(RotaryState& s) noexcept {
    if (synthesis::quorle::simd_wide()) return rotor_mics_avx2(s);
    return rotor_mics_body(s);
}

namespace {

// The run form: samples in lanes. Every lane performs the same IEEE operations in the same order
// as rotor_mics does for that sample and path, so the results are the same bit for bit.
using D4 = double __attribute__((vector_size(32)));
using I4 = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline I8 splat_i(std::int32_t v) noexcept { return I8{v, v, v, v, v, v, v, v}; }

using U8 = std::uint32_t __attribute__((vector_size(32)));

// Whether every lane of a comparison's result is true.
[[gnu::always_inline]] inline bool all_lanes(I8 m) noexcept {
    const I4 both = __builtin_shufflevector(m, m, 0, 1, 2, 3) & __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return _mm_movemask_ps(reinterpret_cast<__m128>(both)) == 0xF;
}

// Exact conversions of four floats or ints to doubles; the wide variant in one instruction each
// (GCC splits the generic ones into halves).
[[gnu::target("avx2")]] inline D4 widen_avx2(F4 v) noexcept { return (D4)_mm256_cvtps_pd((__m128)v); }
[[gnu::target("avx2")]] inline D4 widen_avx2(I4 v) noexcept { return (D4)_mm256_cvtepi32_pd((__m128i)v); }
template <bool kWide, typename V>
[[gnu::always_inline]] inline D4 widen(V v) noexcept {
    if constexpr (kWide) {
        return widen_avx2(v);
    } else {
        return __builtin_convertvector(v, D4);
    }
}

// rotor_cos_sin of 2 pi times four phases, lane by lane; false when an angle is one that
// rotor_cos_sin hands to the library (never for a rotor), leaving c and s unset.
// The constants of cos_sin4 as vectors. Held in memory the code reads, not folded: GCC rebuilds
// a folded constant vector by a broadcast before each use, where it reads one in memory as an
// operand of the arithmetic.
struct CosSinConstants {
    D4 two_over_pi, half, pi_over_2_hi, pi_over_2_lo;
    D4 s3, s5, s7, s9;            // sine series
    D4 one, c2, c4, c6, c8, c10;  // cosine series
};
constexpr D4 splat4(double v) noexcept { return D4{v, v, v, v}; }
constexpr CosSinConstants kCosSin{splat4(0.63661977236758134308),
                                  splat4(0.5),
                                  splat4(1.5707963267341256e+00),
                                  splat4(6.0771005065061922e-11),
                                  splat4(-1.0 / 6.0),
                                  splat4(1.0 / 120.0),
                                  splat4(-1.0 / 5040.0),
                                  splat4(1.0 / 362880.0),
                                  splat4(1.0),
                                  splat4(-0.5),
                                  splat4(1.0 / 24.0),
                                  splat4(-1.0 / 720.0),
                                  splat4(1.0 / 40320.0),
                                  splat4(-1.0 / 3628800.0)};

// kPiOver2Hi is the first 33 bits of pi/2, kPiOver2Lo the rest (Cody-Waite, as rotor_cos_sin).
template <bool kWide>
[[gnu::always_inline]] inline bool cos_sin4(const CosSinConstants& k, D4 phase, F4& c, F4& s) noexcept {
    const F4 theta = kTwoPi * __builtin_convertvector(phase, F4);
    const F4 magnitude = (F4)((I4)theta & 0x7fffffff);
    const I4 inside = magnitude < F4{1.0e6f, 1.0e6f, 1.0e6f, 1.0e6f};  // NaN fails
    if (_mm_movemask_ps((__m128)inside) != 0xF) return false;
    const D4 x = widen<kWide>(theta);
    const D4 t = x * k.two_over_pi;
    const D4 rounded = t >= 0.0 ? t + k.half : t - k.half;
    const I4 q = __builtin_convertvector(rounded, I4);  // truncation, as the int64 conversion
    const D4 qd = widen<kWide>(q);
    const D4 r = (x - qd * k.pi_over_2_hi) - qd * k.pi_over_2_lo;
    const D4 r2 = r * r;
    const D4 sin_r = r + r * r2 * (k.s3 + r2 * (k.s5 + r2 * (k.s7 + r2 * k.s9)));
    const D4 cos_r = k.one + r2 * (k.c2 + r2 * (k.c4 + r2 * (k.c6 + r2 * (k.c8 + r2 * k.c10))));
    // Rounding to float commutes with negation, so the quadrant's swaps and signs apply after it.
    const F4 cf = __builtin_convertvector(cos_r, F4);
    const F4 sf = __builtin_convertvector(sin_r, F4);
    const I4 swap = (q & 1) != 0;
    const F4 c0 = swap ? sf : cf;
    const F4 s0 = swap ? cf : sf;
    c = ((q + 1) & 2) != 0 ? -c0 : c0;
    s = (q & 2) != 0 ? -s0 : s0;
    return true;
}

// cos and sin of both rotors' angles for eight samples.
struct LaneAngles {
    F8 horn_cos, horn_sin, drum_cos, drum_sin;
};
template <bool kWide>
[[gnu::always_inline]] inline LaneAngles lane_angles(const CosSinConstants& k, const double* horn_phase,
                                                     const double* drum_phase) noexcept {
    F4 hc[2], hs[2], dc[2], ds[2];
    bool ok = true;
    for (int h = 0; h < 2; ++h) {
        ok = cos_sin4<kWide>(k, load_lanes<D4>(horn_phase + 4 * h), hc[h], hs[h]) && ok;
        ok = cos_sin4<kWide>(k, load_lanes<D4>(drum_phase + 4 * h), dc[h], ds[h]) && ok;
    }
    if (!ok) [[unlikely]] {
        for (int j = 0; j < 8; ++j) {
            const RotorAngles a = angles_of(horn_phase[j], drum_phase[j]);
            hc[j / 4][j % 4] = a.horn_cos;
            hs[j / 4][j % 4] = a.horn_sin;
            dc[j / 4][j % 4] = a.drum_cos;
            ds[j / 4][j % 4] = a.drum_sin;
        }
    }
    return LaneAngles{join(hc[0], hc[1]), join(hs[0], hs[1]), join(dc[0], dc[1]), join(ds[0], ds[1])};
}

// Eight rows of four, row k in the low half of q[k % 4] and row k + 4 in its high half, become
// four columns of eight: afterwards q[c] holds element c of rows 0..7. The shuffles stay within
// each half, so each is a single instruction on a whole register.
[[gnu::always_inline]] inline void columns_of_rows(F8 (&q)[4]) noexcept {
    const F8 t0 = __builtin_shufflevector(q[0], q[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t1 = __builtin_shufflevector(q[2], q[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t2 = __builtin_shufflevector(q[0], q[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t3 = __builtin_shufflevector(q[2], q[3], 2, 10, 3, 11, 6, 14, 7, 15);
    q[0] = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
    q[1] = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
    q[2] = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    q[3] = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// The four floats at each of eight addresses, as four columns (see columns_of_rows).
[[gnu::always_inline]] inline void load_rows(const float* const (&p)[8], F8 (&q)[4]) noexcept {
    for (int k = 0; k < 4; ++k) q[k] = join(load_lanes<F4>(p[k]), load_lanes<F4>(p[k + 4]));
    columns_of_rows(q);
}

// What the serial part of the run needs of one path for eight samples.
struct LanePath {
    F8 v;      // the read
    F8 coeff;  // facing low-pass coefficient
    F8 amp;    // d / dist x facing gain
};

// AVX2 instructions for the wide variant only (never called on the baseline path): sqrt of a
// whole register, and lane i of v taken from lane idx[i] (0..7).
[[gnu::target("avx2")]] inline F8 lanes_sqrt_avx2(F8 v) noexcept { return (F8)_mm256_sqrt_ps((__m256)v); }
[[gnu::target("avx2")]] inline F8 permute_avx2(F8 v, I8 idx) noexcept {
    return (F8)_mm256_permutevar8x32_ps((__m256)v, (__m256i)idx);
}
// a > b ? a : b and a < b ? a : b per lane, exactly as maxps and minps define them (b when
// either is NaN); GCC spells those selects as a compare and a blend.
[[gnu::target("avx2")]] inline F8 max_avx2(F8 a, F8 b) noexcept { return (F8)_mm256_max_ps((__m256)a, (__m256)b); }
[[gnu::target("avx2")]] inline F8 min_avx2(F8 a, F8 b) noexcept { return (F8)_mm256_min_ps((__m256)a, (__m256)b); }
[[gnu::target("avx2")]] inline I8 max_avx2(I8 a, I8 b) noexcept { return (I8)_mm256_max_epi32((__m256i)a, (__m256i)b); }
[[gnu::target("avx2")]] inline I8 min_avx2(I8 a, I8 b) noexcept { return (I8)_mm256_min_epi32((__m256i)a, (__m256i)b); }

// The selects of the run form (F8 or I8), in the wide variant as single instructions.
template <bool kWide, typename V>
[[gnu::always_inline]] inline V select_max(V a, V b) noexcept {  // a > b ? a : b
    if constexpr (kWide) {
        return max_avx2(a, b);
    } else {
        return a > b ? a : b;
    }
}
template <bool kWide, typename V>
[[gnu::always_inline]] inline V select_min(V a, V b) noexcept {  // a < b ? a : b
    if constexpr (kWide) {
        return min_avx2(a, b);
    } else {
        return a < b ? a : b;
    }
}
// lanes_clamp: (v > lo ? v : lo), then (m < hi ? m : hi).
template <bool kWide>
[[gnu::always_inline]] inline F8 clamp_lanes(F8 v, F8 lo, F8 hi) noexcept {
    return select_min<kWide>(select_max<kWide>(v, lo), hi);
}

// The facing rows `idx` (0..63) of eight samples as four columns (gain, its step, low-pass, its
// step). The facing angle moves slowly, so the eight rows nearly always lie within eight
// consecutive ones: the wide variant then loads those eight of each column once and picks each
// lane's own by a permute. Otherwise each row is loaded on its own.
template <bool kWide>
[[gnu::always_inline]] inline void facing_rows(const FacingTable& facing, const FacingColumns& columns, I8 idx,
                                               F8 (&q)[4]) noexcept {
    if constexpr (kWide) {
        constexpr std::int32_t kLastStart = static_cast<std::int32_t>(kRotaryTableSize - 1) - 8;
        // Lane 0's row less 3, held to 0..kLastStart, in every lane.
        const I8 first = __builtin_shufflevector(idx, idx, 0, 0, 0, 0, 0, 0, 0, 0);
        const I8 starts = select_min<true>(select_max<true>(first - splat_i(3), splat_i(0)), splat_i(kLastStart));
        const std::int32_t start = starts[0];
        const I8 rel = idx - starts;
        if (all_lanes((U8)rel < 8u)) [[likely]] {
            const auto at = static_cast<std::size_t>(start);
            q[0] = permute_avx2(load_lanes<F8>(columns.gain.data() + at), rel);
            q[1] = permute_avx2(load_lanes<F8>(columns.gain_step.data() + at), rel);
            q[2] = permute_avx2(load_lanes<F8>(columns.lowpass.data() + at), rel);
            q[3] = permute_avx2(load_lanes<F8>(columns.lowpass_step.data() + at), rel);
            return;
        }
    }
    // Byte offsets of the rows, scaled in one vector step; unsigned, so each lane's offset serves
    // as an address index as it comes out of the vector.
    const U8 offset = (U8)idx * static_cast<std::uint32_t>(sizeof(FacingStep));
    const auto* table = reinterpret_cast<const unsigned char*>(facing.data());
    const float* rows[8];
    for (std::size_t j = 0; j < 8; ++j) rows[j] = reinterpret_cast<const float*>(table + offset[j]);
    load_rows(rows, q);
}

// One path of geometry() for eight samples: the microphone at (mic_x, mic_y), the source's offset
// from it along x `rc` (already signed as geometry's lane sign makes it) and along y -rs, the
// facing (cx, sn). Returns the distance-derived age clamped to [age_lo, age_hi] as whole and x.
template <bool kWide>
[[gnu::always_inline]] inline F8 lane_geometry(const RotaryState& s, F8 mic_x, F8 mic_y, F8 rc, F8 rs, F8 cx, F8 sn,
                                               F8 distance, F8 samples_per_metre, F8 age_lo, F8 age_hi, LanePath& p,
                                               I8& whole) noexcept {
    const F8 dx = mic_x + rc;
    const F8 dy = mic_y - rs;
    const F8 sum = dx * dx + dy * dy;
    F8 root;
    if constexpr (kWide) {
        root = lanes_sqrt_avx2(sum);
    } else {
        root = lanes_sqrt(sum);
    }
    const F8 dist = select_max<kWide>(splat(kMinDistance), root);  // root < min ? min : root
    const F8 cos_angle = (cx * dx + sn * dy) / dist;
    const F8 t = (splat(1.0f) - clamp_lanes<kWide>(cos_angle, splat(-1.0f), splat(1.0f))) * splat(32.0f);
    const I8 idx = select_min<kWide>(__builtin_convertvector(t, I8), splat_i(63));
    const F8 f = t - __builtin_convertvector(idx, F8);
    F8 q[4];
    facing_rows<kWide>(s.facing, s.facing_columns, idx, q);
    const F8 gain = q[0] + q[1] * f;
    p.coeff = q[2] + q[3] * f;
    p.amp = distance / dist * gain;
    const F8 age = clamp_lanes<kWide>(dist * samples_per_metre, age_lo, age_hi);
    whole = __builtin_convertvector(age, I8);
    return age - __builtin_convertvector(whole, F8);
}

// The four samples around each lane's read, as four vectors: ages i + 2, i + 1, i, i - 1 where
// `top` is each lane's buffer index of age i - 1.
struct LaneWindow {
    F8 a0, a1, a2, a3;
};
[[gnu::always_inline]] inline LaneWindow lane_window(const float* b, I8 top, std::int32_t mask) noexcept {
    F8 q[4];
    if (all_lanes(top >= 3)) [[likely]] {
        // top is 0..mask: unsigned, each lane serves as an address index as it comes out.
        const U8 at = (U8)top;
        const float* rows[8];
        for (int j = 0; j < 8; ++j) rows[j] = b - 3 + at[j];
        load_rows(rows, q);
    } else {
        for (int k = 0; k < 4; ++k) q[k] = join(window(b, top[k], mask), window(b, top[k + 4], mask));
        columns_of_rows(q);
    }
    return LaneWindow{q[0], q[1], q[2], q[3]};
}

// The largest lane, in every lane.
template <bool kWide>
[[gnu::always_inline]] inline I8 lanes_max(I8 v) noexcept {
    v = select_max<kWide>(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
    v = select_max<kWide>(v, __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5));
    return select_max<kWide>(v, __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6));
}

// lane_window for the lanes of eight consecutive samples, `top` given as `base0` + lane - `whole`
// (wrapped). The read moves slowly (Doppler: well under a sample per sample), so the eight
// windows lie in one short stretch of the line: lane j's window starts `late` = (largest whole)
// - whole_j samples after j. While no lane is more than one sample late and the stretch does
// not wrap, five loads at consecutive offsets hold every window, each lane taking a tap from
// the load at its own offset or the next one; otherwise each window is read on its own.
template <bool kWide>
[[gnu::always_inline]] inline LaneWindow span_window(const float* b, std::int32_t base0, I8 whole,
                                                     std::int32_t mask) noexcept {
    const I8 most = lanes_max<kWide>(whole);
    const I8 late = most - whole;
    const std::int32_t start = (base0 - most[0] - 3) & mask;  // oldest tap of lane 0 when not late
    if (all_lanes(late <= splat_i(1)) && start <= mask - 11) [[likely]] {
        const float* p = b + start;
        const F8 v0 = load_lanes<F8>(p);
        const F8 v1 = load_lanes<F8>(p + 1);
        const F8 v2 = load_lanes<F8>(p + 2);
        const F8 v3 = load_lanes<F8>(p + 3);
        const F8 v4 = load_lanes<F8>(p + 4);
        const I8 shift = late != 0;
        return LaneWindow{shift ? v1 : v0, shift ? v2 : v1, shift ? v3 : v2, shift ? v4 : v3};
    }
    return lane_window(b, (splat_i(base0) + I8{0, 1, 2, 3, 4, 5, 6, 7} - whole) & mask, mask);
}

// A horn path: cubic read of the horn line; `base0` is lane 0's write position after its push
// plus the line length (lane j's is j later).
template <bool kWide>
[[gnu::always_inline]] inline void horn_lane_read(const float* b, std::int32_t base0, std::int32_t mask, I8 whole, F8 x,
                                                  LanePath& p) noexcept {
    const LaneWindow w = span_window<kWide>(b, base0, whole, mask);
    const F8 one = splat(1.0f);
    const F8 two = splat(2.0f);
    const F8 six = splat(6.0f);
    const F8 w0 = -x * (x - one) * (x - two) / six;
    const F8 w1 = (x + one) * (x - one) * (x - two) / two;
    const F8 w2 = -(x + one) * x * (x - two) / two;
    const F8 w3 = (x + one) * x * (x - one) / six;
    p.v = w0 * w.a3 + w1 * w.a2 + w2 * w.a1 + w3 * w.a0;
}

// A linear read (drum and bass): `base` as for horn_lane_read.
template <bool kWide>
[[gnu::always_inline]] inline F8 linear_lane_read(const float* b, std::int32_t base0, std::int32_t mask, I8 whole,
                                                  F8 x) noexcept {
    const LaneWindow w = span_window<kWide>(b, base0 - 1, whole, mask);  // a3: age whole
    return w.a3 + (w.a2 - w.a3) * x;
}

// Rows become columns for eight rows of eight: afterwards r[k] holds element k of every former row.
[[gnu::always_inline]] inline void transpose8(F8 (&r)[8]) noexcept {
    F8 t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    F8 u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);            // elements 0 and 4
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);      // 1 and 5
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);    // 2 and 6
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);  // 3 and 7
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

}  // namespace

template <bool kWide>
QUORLE_SIMD_BODY void rotor_mics_run_body(RotaryState& s, const RotorRun& run, std::size_t n,
                                          RotorRunOutputs& out) noexcept {
    // Per sample, eight lanes as rotor_mics has them: the reads (lane 5: the bass read) and the
    // facing low-pass coefficients of the paths, lanes 5 and 7 otherwise 0. The amplitudes stay
    // as computed, per path for eight samples.
    alignas(32) F8 v[kRotorRunMax];
    alignas(32) F8 coeff[kRotorRunMax];
    alignas(32) F8 amp[kRotorRunMax / 8][kMicLanes];
    const auto len = static_cast<std::int32_t>(s.horn_line.size());
    const std::int32_t mask = len - 1;
    const auto cubic_max = static_cast<float>(len - 3);
    const auto linear_max = static_cast<float>(len - 1);
    const auto last = static_cast<std::int32_t>(n) - 1;
    // Splatted once: GCC builds a splat of a runtime value lane by lane inside the loop.
    const F8 hr = splat(s.horn_radius);
    const F8 dr = splat(s.drum_radius);
    const F8 spm = splat(s.samples_per_metre);
    const F8 cubic_hi = splat(cubic_max);
    const F8 linear_hi = splat(linear_max);
    const CosSinConstants* cos_sin_at = &kCosSin;
    asm("" : "+r"(cos_sin_at));  // the same table; the compiler only stops knowing its values
    const CosSinConstants& cos_sin = *cos_sin_at;

    for (std::size_t g = 0; g < n; g += 8) {
        const LaneAngles a = lane_angles<kWide>(cos_sin, run.horn_phase.data() + g, run.drum_phase.data() + g);
        const F8 mx = load_lanes<F8>(run.mic_x.data() + g);
        const F8 wx = load_lanes<F8>(run.wall_x.data() + g);
        const F8 my = load_lanes<F8>(run.mic_y.data() + g);
        const F8 dist_key = load_lanes<F8>(run.distance.data() + g);
        // Lane 0's line position after its own push: the run's last push is `last - g` behind.
        const std::int32_t behind = last - static_cast<std::int32_t>(g);
        const std::int32_t horn_base = static_cast<std::int32_t>(s.horn_line.write_pos) + len - behind;
        const std::int32_t drum_base = static_cast<std::int32_t>(s.drum_line.write_pos) + len - behind;
        const std::int32_t bass_base = static_cast<std::int32_t>(s.bass_line.write_pos) + len - behind;

        const F8 hrc = hr * a.horn_cos;
        const F8 hrs = hr * a.horn_sin;
        const F8 drc = dr * a.drum_cos;
        const F8 drs = dr * a.drum_sin;
        const F8 spread_y[2] = {my, -my};
        F8 pv[8], pc[8], pa[8];  // per path (rotor_mics' lane order), eight samples each
        for (int side = 0; side < 2; ++side) {
            const F8 y = spread_y[side];
            LanePath p;
            I8 whole;
            F8 x = lane_geometry<kWide>(s, mx, y, -hrc, hrs, a.horn_cos, a.horn_sin, dist_key, spm, splat(1.0f),
                                        cubic_hi, p, whole);
            horn_lane_read<kWide>(s.horn_line.buffer.data(), horn_base, mask, whole, x, p);
            const int direct = 2 * side;
            pv[direct] = p.v;
            pc[direct] = p.coeff;
            pa[direct] = p.amp;

            x = lane_geometry<kWide>(s, wx, y, hrc, hrs, -a.horn_cos, a.horn_sin, dist_key, spm, splat(1.0f), cubic_hi,
                                     p, whole);
            horn_lane_read<kWide>(s.horn_line.buffer.data(), horn_base, mask, whole, x, p);
            pv[direct + 1] = p.v;
            pc[direct + 1] = p.coeff;
            pa[direct + 1] = p.amp;

            x = lane_geometry<kWide>(s, mx, y, -drc, drs, a.drum_cos, a.drum_sin, dist_key, spm, splat(0.0f), linear_hi,
                                     p, whole);
            const int drum = 4 + direct;
            pv[drum] = linear_lane_read<kWide>(s.drum_line.buffer.data(), drum_base, mask, whole, x);
            pc[drum] = p.coeff;
            pa[drum] = p.amp;
        }
        pv[5] = linear_lane_read<kWide>(s.bass_line.buffer.data(), bass_base, mask,
                                        load_lanes<I8>(run.bass_whole.data() + g),
                                        load_lanes<F8>(run.bass_frac.data() + g));
        std::memcpy(out.bass.data() + g, &pv[5], sizeof pv[5]);
        pv[7] = splat(0.0f);
        pc[5] = pc[7] = splat(0.0f);
        pa[5] = pa[7] = splat(0.0f);
        transpose8(pv);
        transpose8(pc);
        for (std::size_t k = 0; k < 8; ++k) {
            v[g + k] = pv[k];
            coeff[g + k] = pc[k];
            amp[g / 8][k] = pa[k];
        }
    }

    // The microphone low-pass states, sample after sample, as rotor_mics updates them. A state
    // changes in its flush only when it comes out below 1e-24 in magnitude and is not +0 (a
    // silent path settles at +0). The first pass leaves the flush out of the loop's dependency
    // chain and notes whether any path in use would have been flushed; only then does the second
    // pass repeat the run with the flush in place. The held lanes (5 and 7, and the reflected horn
    // lanes when the reflection is off) run along unused and get their states back at the end.
    const bool reflected = s.horn_reflection > 0.0f;
    const std::int32_t r_off = reflected ? 0 : -1;
    const I8 hold{0, r_off, 0, r_off, 0, -1, 0, -1};
    const F8 start = join(load_lanes<F4>(s.horn_mic_states.data()), load_lanes<F4>(s.drum_mic_states.data()));
    alignas(32) F8 states[kRotorRunMax];  // per sample, after its step
    F8 state = start;
    I8 flushed = splat_i(0);
    for (std::size_t j = 0; j < n; ++j) {
        const F8 next = state + (v[j] - state) * coeff[j];
        const I8 bits = (I8)next;
        // Magnitudes compare as their bit patterns (NaN's lie above every finite one's).
        flushed |= ((bits & 0x7fffffff) < splat_i(kTinyStateBits)) & ~(bits == 0);
        state = next;
        states[j] = next;
    }
    flushed = hold != 0 ? splat_i(0) : flushed;
    bool any_flushed = false;
    for (int k = 0; k < 8; ++k) any_flushed = any_flushed || flushed[k] != 0;
    if (any_flushed) [[unlikely]] {
        state = start;
        for (std::size_t j = 0; j < n; ++j) {
            F8 next = state + (v[j] - state) * coeff[j];
            const I8 magnitude = (I8)next & 0x7fffffff;
            next = (F8)magnitude < splat(kTinyState) ? splat(0.0f) : next;
            state = next;
            states[j] = next;
        }
    }
    for (std::size_t j = n; j % 8 != 0; ++j) states[j] = state;  // the last group's spare lanes
    const F8 kept = hold != 0 ? start : state;
    const F4 horn_states = low_half(kept);
    const F4 drum_states = high_half(kept);
    std::memcpy(s.horn_mic_states.data(), &horn_states, sizeof horn_states);
    std::memcpy(s.drum_mic_states.data(), &drum_states, sizeof drum_states);

    // The outputs eight samples at a time, the states turned back into one vector per path.
    const F8 refl = splat(s.horn_reflection);
    for (std::size_t g = 0; g < n; g += 8) {
        F8 st[8];
        for (std::size_t k = 0; k < 8; ++k) st[k] = states[g + k];
        transpose8(st);
        const F8* a = amp[g / 8];
        F8 horn_l = a[0] * st[0];
        F8 horn_r = a[2] * st[2];
        if (reflected) {
            horn_l = horn_l + a[1] * st[1] * refl;
            horn_r = horn_r + a[3] * st[3] * refl;
        }
        const F8 drum_l = a[4] * st[4];
        const F8 drum_r = a[6] * st[6];
        std::memcpy(out.horn_l.data() + g, &horn_l, sizeof horn_l);
        std::memcpy(out.horn_r.data() + g, &horn_r, sizeof horn_r);
        std::memcpy(out.drum_l.data() + g, &drum_l, sizeof drum_l);
        std::memcpy(out.drum_r.data() + g, &drum_r, sizeof drum_r);
    }
}

// The wide body calls single-instruction AVX2 helpers from generic inline templates. Clang refuses
// 256-bit vectors passed between a function built for AVX2 and one that is not, so a clang build
// compiles the generic lanes for AVX2 instead (the same results, as the run-form test checks).
#if defined(__clang__)
inline constexpr bool kWideHelpers = false;
#else
inline constexpr bool kWideHelpers = true;
#endif

QUORLE_AVX2 static void rotor_mics_run_avx2(RotaryState& s, const RotorRun& run, std::size_t n,
                                            RotorRunOutputs& out) noexcept {
    return rotor_mics_run_body<kWideHelpers>(s, run, n, out);
}

void rotor_mics_run(RotaryState& s, const RotorRun& run, std::size_t n, RotorRunOutputs& out) noexcept {
    if (synthesis::quorle::simd_wide()) return rotor_mics_run_avx2(s, run, n, out);
    return rotor_mics_run_body<false>(s, run, n, out);
}

}  // namespace kestrune::effects::rotary
