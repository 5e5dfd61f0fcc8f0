#include "kestrune/src/effects/rotary/rotor_mics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::rotary {

namespace {

constexpr float kTwoPi = 6.28318531f;
constexpr float kMinDistance = 0.001f;  // m
constexpr float kWallOffset = 0.52f;    // twice the wall's distance (0.26 m) from the rotor axis
constexpr float kTinyState = 1e-24f;

struct TableValues {
    float gain;
    float coeff;
};

// Facing angle (as its cosine) to gain and low-pass coefficient, interpolated in the tables.
[[gnu::always_inline]] inline TableValues lookup(const RotorMicsArgs& a, float cos_angle) noexcept {
    const float t = clamp_safe((1.0f - clamp_safe(cos_angle, -1.0f, 1.0f)) / 2.0f, 0.0f, 1.0f) * 64.0f;
    const auto i = static_cast<std::size_t>(std::min(static_cast<std::int32_t>(t), std::int32_t{63}));  // t is 0..64
    const float f = t - static_cast<float>(static_cast<std::int32_t>(i));
    const auto& g = *a.gain_table;
    const auto& k = *a.lowpass_table;
    return TableValues{g[i] + (g[i + 1] - g[i]) * f, k[i] + (k[i + 1] - k[i]) * f};
}

float read_at(const RotorMicsArgs& a, float age) noexcept {
    return a.read == RotorRead::Cubic ? delay::delay_read(*a.line, age) : linear_read(*a.line, age);
}

float smooth(float& state, float v, float k) noexcept {
    state += (v - state) * k;
    if (std::fabs(state) < kTinyState) state = 0.0f;
    return state;
}

float one_mic(const RotorMicsArgs& a, MicPosition mic, float c, float s, float spm, float& direct,
              float& reflected) noexcept {
    const float dx = mic.x - a.radius * c;
    const float dy = mic.y - a.radius * s;
    const float dist = std::max(std::sqrt(dx * dx + dy * dy), kMinDistance);
    const TableValues tv = lookup(a, (c * dx + s * dy) / dist);
    float out = (a.distance / dist) * tv.gain * smooth(direct, read_at(a, dist * spm), tv.coeff);
    if (a.reflection > 0.0f) {
        // Image source mirrored in the wall: at (-0.52 - radius c, radius s), facing (-c, s).
        const float dxr = mic.x + kWallOffset + a.radius * c;
        const float distr = std::max(std::sqrt(dxr * dxr + dy * dy), kMinDistance);
        const TableValues tr = lookup(a, (s * dy - c * dxr) / distr);
        out += (a.distance / distr) * tr.gain * smooth(reflected, read_at(a, distr * spm), tr.coeff) * a.reflection;
    }
    return out;
}

}  // namespace

float linear_read(const delay::DelayLine& line, float age_samples) noexcept {
    // Signed conversions: the same values for any real line length, single instructions.
    const float max_age = static_cast<float>(static_cast<std::int64_t>(line.size() - 1));
    const float d = clamp_safe(age_samples, 0.0f, max_age);
    const auto whole = static_cast<std::int64_t>(d);
    const auto i = static_cast<std::size_t>(whole);
    const float f = d - static_cast<float>(whole);
    const float y0 = delay::delay_tap(line, i);
    const float y1 = delay::delay_tap(line, i + 1);  // held to the oldest sample at the end
    return y0 + (y1 - y0) * f;
}

StereoSample rotor_mics(const RotorMicsArgs& a, std::array<float, 4>& states) noexcept {
    const float theta = kTwoPi * static_cast<float>(a.phase);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float spm = a.rate / kSpeedOfSound;
    const float l = one_mic(a, a.left, c, s, spm, states[0], states[1]);
    const float r = one_mic(a, a.right, c, s, spm, states[2], states[3]);
    return StereoSample{l, r};
}

}  // namespace kestrune::effects::rotary
