#include "kestrune/src/effects/rotary/rotor_mics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <immintrin.h>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::rotary {

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kMinDistance = 0.001f;  // m
constexpr float kWallOffset = 0.52f;    // twice the wall's distance (0.26 m) from the rotor axis
constexpr float kTinyState = 1e-24f;

// The four paths of one rotor side by side, in the order of the microphone states: left direct,
// left reflected, right direct, right reflected. Each lane performs the same IEEE operations in
// the same order as one path computed alone (no FMA), so the results are bit-identical.
using Lanes = float __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(16)));

inline Lanes splat(float v) noexcept { return Lanes{v, v, v, v}; }

// Correctly rounded like sqrtf; the negative and NaN lanes give NaN as sqrtf does.
inline Lanes lanes_sqrt(Lanes v) noexcept { return _mm_sqrt_ps(v); }

inline Lanes lanes_abs(Lanes v) noexcept {
    // Casts between vector types of one size keep the bits.
    return (Lanes)((LaneInts)v & LaneInts{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

// clamp_safe(v, lo, hi) per lane for bounds that are not NaN.
inline Lanes lanes_clamp(Lanes v, float lo, float hi) noexcept {
    const Lanes m = v > splat(lo) ? v : splat(lo);
    return m < splat(hi) ? m : splat(hi);
}

// The four samples around age i (ages i - 1 .. i + 2) of a line of at least 4 samples, for
// 1 <= i <= n - 3: the same reads as delay_read.
struct Taps {
    float p0, p1, p2, p3;
};
inline Taps cubic_taps(const delay::DelayLine& line, std::size_t i) noexcept {
    const std::size_t n = line.buffer.size();
    std::size_t j = line.write_pos + n - i;  // age i - 1
    if (j >= n) j -= n;
    const float* b = line.buffer.data();
    if (j >= 3) return Taps{b[j], b[j - 1], b[j - 2], b[j - 3]};
    return Taps{b[j], b[j >= 1 ? j - 1 : j + n - 1], b[j >= 2 ? j - 2 : j + n - 2], b[j + n - 3]};
}

// delay_read at each lane's age, for the lanes in `use` (the others read 0). Needs a line of
// 4 .. 2^24 samples, which every rotary line is.
inline Lanes cubic_reads(const delay::DelayLine& line, Lanes age, const bool (&use)[4]) noexcept {
    const std::size_t n = line.buffer.size();
    const float m = static_cast<float>(static_cast<std::int64_t>(n - 3));
    Lanes dd = age >= splat(1.0f) ? age : splat(1.0f);  // NaN reads as 1
    dd = dd > splat(m) ? splat(m) : dd;
    const LaneInts whole = __builtin_convertvector(dd, LaneInts);
    const Lanes x = dd - __builtin_convertvector(whole, Lanes);
    Lanes p0{}, p1{}, p2{}, p3{};
    for (int j = 0; j < 4; ++j) {
        if (!use[j]) continue;
        const Taps t = cubic_taps(line, static_cast<std::size_t>(whole[j]));
        p0[j] = t.p0;
        p1[j] = t.p1;
        p2[j] = t.p2;
        p3[j] = t.p3;
    }
    const Lanes one = splat(1.0f);
    const Lanes two = splat(2.0f);
    const Lanes w0 = -x * (x - one) * (x - two) / splat(6.0f);
    const Lanes w1 = (x + one) * (x - one) * (x - two) / two;
    const Lanes w2 = -(x + one) * x * (x - two) / two;
    const Lanes w3 = (x + one) * x * (x - one) / splat(6.0f);
    return w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3;
}

// linear_read at each lane's age, for the lanes in `use` (the others read 0).
inline Lanes linear_reads(const delay::DelayLine& line, Lanes age, const bool (&use)[4]) noexcept {
    const float max_age = static_cast<float>(static_cast<std::int64_t>(line.size() - 1));
    const Lanes d = lanes_clamp(age, 0.0f, max_age);
    const LaneInts whole = __builtin_convertvector(d, LaneInts);
    const Lanes f = d - __builtin_convertvector(whole, Lanes);
    Lanes y0{}, y1{};
    for (int j = 0; j < 4; ++j) {
        if (!use[j]) continue;
        const auto i = static_cast<std::size_t>(whole[j]);
        y0[j] = delay::delay_tap(line, i);
        y1[j] = delay::delay_tap(line, i + 1);  // held to the oldest sample at the end
    }
    return y0 + (y1 - y0) * f;
}

}  // namespace

float linear_read(const delay::DelayLine& line, float age_samples) noexcept {
    return linear_read_at(line, linear_age(line, age_samples));
}

// Lane inserts and extracts are single instructions with the wider instruction set.
QUORLE_WIDE_SIMD StereoSample rotor_mics(const RotorMicsArgs& a, std::array<float, 4>& states) noexcept {
    const float theta = kTwoPi * static_cast<float>(a.phase);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float spm = a.rate / kSpeedOfSound;
    const float rc = a.radius * c;
    const float rs = a.radius * s;

    // Direct path: dx = mx - radius c, facing (c, s). Image source: dx' = mx + 0.52 + radius c,
    // facing (-c, s); s dy - c dx' is s dy + (-c) dx' exactly, so one lane formula serves both.
    const Lanes base_x{a.left.x, a.left.x + kWallOffset, a.right.x, a.right.x + kWallOffset};
    const Lanes sign{-1.0f, 1.0f, -1.0f, 1.0f};
    const Lanes my{a.left.y, a.left.y, a.right.y, a.right.y};
    const Lanes cx{c, -c, c, -c};
    const Lanes dx = base_x + sign * splat(rc);
    const Lanes dy = my - splat(rs);
    const Lanes root = lanes_sqrt(dx * dx + dy * dy);
    const Lanes dist = root < splat(kMinDistance) ? splat(kMinDistance) : root;  // std::max(root, min)
    const Lanes cos_angle = (cx * dx + splat(s) * dy) / dist;

    // Facing angle to gain and low-pass coefficient, interpolated in the tables.
    const Lanes t = lanes_clamp((splat(1.0f) - lanes_clamp(cos_angle, -1.0f, 1.0f)) / splat(2.0f), 0.0f, 1.0f) *
                    splat(64.0f);  // 0..64
    LaneInts idx = __builtin_convertvector(t, LaneInts);
    idx = idx < LaneInts{63, 63, 63, 63} ? idx : LaneInts{63, 63, 63, 63};
    const Lanes f = t - __builtin_convertvector(idx, Lanes);
    const auto& gt = *a.gain_table;
    const auto& kt = *a.lowpass_table;
    Lanes g0, g1, k0, k1;
    for (int j = 0; j < 4; ++j) {
        const auto i = static_cast<std::size_t>(idx[j]);
        g0[j] = gt[i];
        g1[j] = gt[i + 1];
        k0[j] = kt[i];
        k1[j] = kt[i + 1];
    }
    const Lanes gain = g0 + (g1 - g0) * f;
    const Lanes coeff = k0 + (k1 - k0) * f;

    const bool reflected = a.reflection > 0.0f;
    const bool use[4] = {true, reflected, true, reflected};
    const Lanes age = dist * splat(spm);
    const Lanes v = a.read == RotorRead::Cubic ? cubic_reads(*a.line, age, use) : linear_reads(*a.line, age, use);

    // Microphone low-pass states, flushed when tiny.
    Lanes state{states[0], states[1], states[2], states[3]};
    state += (v - state) * coeff;
    state = lanes_abs(state) < splat(kTinyState) ? splat(0.0f) : state;
    states[0] = state[0];
    states[2] = state[2];
    const Lanes out = splat(a.distance) / dist * gain * state;
    if (!reflected) return StereoSample{out[0], out[2]};
    states[1] = state[1];
    states[3] = state[3];
    const float refl = a.reflection;
    return StereoSample{out[0] + out[1] * refl, out[2] + out[3] * refl};
}

}  // namespace kestrune::effects::rotary
