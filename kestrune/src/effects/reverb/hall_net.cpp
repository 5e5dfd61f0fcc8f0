// Real-time rules: only `hall_net_new` allocates.
#include "kestrune/src/effects/reverb/hall_net.hpp"

#include <cmath>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::reverb {

namespace {

constexpr float kLineLengths[kHallLines] = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr float kLfoHz[kHallLines] = {0.31f, 0.37f, 0.43f, 0.53f, 0.59f, 0.67f, 0.71f, 0.79f};
constexpr float kDiffuserLengthsL[kHallDiffusers] = {210, 159, 562, 410};
constexpr float kDiffuserLengthsR[kHallDiffusers] = {233, 173, 541, 389};
constexpr float kDiffuserGain = 0.6f;

bool is_prime(std::size_t n) noexcept {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    for (std::size_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

// In-place Sylvester-Hadamard transform in natural order, scaled by 1 / sqrt(8).
inline void hadamard8(float (&v)[kHallLines]) noexcept {
    for (std::size_t h = 1; h < kHallLines; h *= 2) {
        for (std::size_t i = 0; i < kHallLines; i += 2 * h) {
            for (std::size_t j = i; j < i + h; ++j) {
                const float x = v[j];
                const float y = v[j + h];
                v[j] = x + y;
                v[j + h] = x - y;
            }
        }
    }
    const float scale = 1.0f / std::sqrt(8.0f);
    for (float& x : v) x *= scale;
}

}  // namespace

std::size_t next_prime(std::size_t n) noexcept {
    while (!is_prime(n)) ++n;
    return n;
}

HallNet hall_net_new(float rate) {
    HallNet net;
    const float headroom = std::ceil(kHallDepthS * rate);
    const std::size_t extra = headroom > 0.0f ? static_cast<std::size_t>(headroom) : 0;
    constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
    for (std::size_t k = 0; k < kHallLines; ++k) {
        net.delays[k] = next_prime(delay::scale_length(kLineLengths[k], kHallReferenceRate, rate));
        net.lines[k] = delay::DelayLine(net.delays[k] + extra + 4);
        net.lfos[k] = rotation_osc_new(static_cast<float>(k) * 45.0f * kDegToRad, kLfoHz[k], rate);
    }
    for (std::size_t k = 0; k < kHallDiffusers; ++k) {
        net.diffusers_l[k] =
            allpass_new(delay::scale_length(kDiffuserLengthsL[k], kHallReferenceRate, rate), kDiffuserGain);
        net.diffusers_r[k] =
            allpass_new(delay::scale_length(kDiffuserLengthsR[k], kHallReferenceRate, rate), kDiffuserGain);
    }
    net.depth = kHallDepthS * rate;
    return net;
}

void hall_net_reset(HallNet& net) noexcept {
    for (delay::DelayLine& line : net.lines) delay::delay_clear(line);
    for (Allpass& a : net.diffusers_l) delay::delay_clear(a.line);
    for (Allpass& a : net.diffusers_r) delay::delay_clear(a.line);
    net.lp.fill(0.0f);
}

StereoSample hall_net_tick(HallNet& net, float a, float b) noexcept {
    float dl = a;
    float dr = b;
    for (std::size_t k = 0; k < kHallDiffusers; ++k) {
        dl = allpass_tick(net.diffusers_l[k], dl);
        dr = allpass_tick(net.diffusers_r[k], dr);
    }

    float h[kHallLines];
    for (std::size_t k = 0; k < kHallLines; ++k) {
        RotationOsc& osc = net.lfos[k];
        rotation_osc_step(osc);
        const float r = delay::delay_read(net.lines[k], static_cast<float>(net.delays[k]) + net.depth * osc.s - 1.0f);
        const CombCoefs& c = net.coefs[k];
        net.lp[k] = flush_normal((1.0f - c.damp) * r + c.damp * net.lp[k]);
        h[k] = ((1.0f - c.mix) * net.lp[k] + c.mix * r) * c.gain;
    }
    hadamard8(h);
    for (std::size_t k = 0; k < kHallLines; ++k)
        delay::delay_push(net.lines[k], flush_normal((k < 4 ? 0.5f * dl : 0.5f * dr) + h[k]));
    return {h[1] * net.gain, h[2] * net.gain};
}

}  // namespace kestrune::effects::reverb
