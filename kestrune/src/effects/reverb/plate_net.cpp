// Real-time rules: only `plate_net_new` allocates.
#include "kestrune/src/effects/reverb/plate_net.hpp"

#include <cmath>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::reverb {

namespace {

using delay::kTankReferenceRate;

constexpr float kDiffuserLengths[kPlateDiffusers] = {142, 107, 379, 277};
constexpr float kDiffuserGains[kPlateDiffusers] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr std::uint32_t kTankA[4] = {672, 4453, 1800, 3720};
constexpr std::uint32_t kTankB[4] = {908, 4217, 2656, 3163};
constexpr float kLfoHz = 1.0f;
constexpr float kTapScale = 0.6f;

struct TapSpec {
    TapLine line;
    float delay;  // samples at 29,761 Hz
    float sign;
};

constexpr TapSpec kTaps[kPlateTaps] = {
    {TapLine::BLine1, 266, 1},   {TapLine::BLine1, 2974, 1}, {TapLine::BAp, 1913, -1},
    {TapLine::BLine2, 1996, 1},  {TapLine::ALine1, 1990, -1}, {TapLine::AAp, 187, -1},
    {TapLine::ALine2, 1066, -1}, {TapLine::ALine1, 353, 1},  {TapLine::ALine1, 3627, 1},
    {TapLine::AAp, 1228, -1},    {TapLine::ALine2, 2673, 1}, {TapLine::BLine1, 2111, -1},
    {TapLine::BAp, 335, -1},     {TapLine::BLine2, 121, -1},
};

const delay::DelayLine& tap_line(const PlateNet& net, TapLine which) noexcept {
    switch (which) {
        case TapLine::ALine1: return net.tank_a.line1;
        case TapLine::AAp: return net.tank_a.ap_line;
        case TapLine::ALine2: return net.tank_a.line2;
        case TapLine::BLine1: return net.tank_b.line1;
        case TapLine::BAp: return net.tank_b.ap_line;
        case TapLine::BLine2: return net.tank_b.line2;
    }
    return net.tank_a.line1;
}

void clear_half(delay::TankHalf& h) noexcept {
    delay::delay_clear(h.mod_line);
    delay::delay_clear(h.line1);
    delay::delay_clear(h.ap_line);
    delay::delay_clear(h.line2);
    h.damp_state = 0.0f;
    h.output = 0.0f;
}

}  // namespace

PlateNet plate_net_new(float rate) {
    PlateNet net;
    for (std::size_t k = 0; k < kPlateDiffusers; ++k)
        net.diffusers[k] =
            allpass_new(delay::scale_length(kDiffuserLengths[k], kTankReferenceRate, rate), kDiffuserGains[k]);
    const float headroom = std::ceil(kPlateExcursion * rate / kTankReferenceRate);
    const std::size_t extra = (headroom > 0.0f ? static_cast<std::size_t>(headroom) : 0) + 2;
    net.tank_a = delay::alloc_reverb_lines(kTankA, rate, extra);
    net.tank_b = delay::alloc_reverb_lines(kTankB, rate, extra);
    for (std::size_t k = 0; k < kPlateTaps; ++k)
        net.taps[k] = PlateTap{kTaps[k].line, delay::scale_length(kTaps[k].delay, kTankReferenceRate, rate),
                               kTaps[k].sign};
    net.lfo = rotation_osc_new(0.0f, kLfoHz, rate);
    net.excursion = kPlateExcursion * rate / kTankReferenceRate;
    return net;
}

void plate_net_reset(PlateNet& net) noexcept {
    for (Allpass& a : net.diffusers) delay::delay_clear(a.line);
    clear_half(net.tank_a);
    clear_half(net.tank_b);
}

StereoSample plate_net_tick(PlateNet& net, float a, float b) noexcept {
    float d = (a + b) / 2.0f;
    for (Allpass& ap : net.diffusers) d = allpass_tick(ap, d);

    // Taps before the tank moves.
    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (std::size_t k = 0; k < kPlateTaps; ++k) {
        const PlateTap& t = net.taps[k];
        const float v = t.sign * delay::delay_tap(tap_line(net, t.line), t.delay);
        if (k < kPlateTaps / 2) sum_l += v;
        else sum_r += v;
    }
    const float out_gain = kTapScale * net.gain;

    rotation_osc_step(net.lfo);
    const float pa = net.tank_a.output;
    delay::diffuser_tick(net.tank_a, d + net.decay * net.tank_b.output, net.lfo.s * net.excursion, net.tank_params);
    delay::diffuser_tick(net.tank_b, d + net.decay * pa, net.lfo.c * net.excursion, net.tank_params);
    return {out_gain * sum_l, out_gain * sum_r};
}

}  // namespace kestrune::effects::reverb
