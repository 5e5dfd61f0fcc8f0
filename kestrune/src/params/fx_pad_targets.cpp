#include "kestrune/src/params/fx_pad_targets.hpp"

#include <algorithm>

namespace kestrune::params {

namespace {
constexpr std::uint8_t kNone = kNotModDestination;
}

std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind) {
    switch (kind) {
        case FxKind::Filter:
            return {{"Cutoff", &fx.filter.cutoff, 0}, {"Resonance", &fx.filter.res, 1}, {"Mix", &fx.filter.mix, 2}};
        case FxKind::Distortion:
            return {{"Drive", &fx.dist.drive, 3},        {"Tone", &fx.dist.tone, 4},
                    {"Mix", &fx.dist.mix, 5},            {"Bias", &fx.dist.bias, kNone},
                    {"Low cut", &fx.dist.lcut, kNone},   {"Presence", &fx.dist.pres, kNone},
                    {"Crossover", &fx.dist.xover, kNone}, {"Low keep", &fx.dist.keep, kNone}};
        case FxKind::Chorus:
            return {{"Rate", &fx.chorus.rate, 6},          {"Depth", &fx.chorus.depth, 7},
                    {"Time", &fx.chorus.delay, kNone},     {"Mix", &fx.chorus.mix, 8},
                    {"Spread", &fx.chorus.spread, kNone},  {"Phase", &fx.chorus.phase, kNone},
                    {"Tone", &fx.chorus.tone, kNone},      {"Drift", &fx.chorus.drift, kNone}};
        case FxKind::Flanger:
            return {{"Time", &fx.flanger.delay, kNone}, {"Feedback", &fx.flanger.fb, 11},
                    {"Rate", &fx.flanger.rate, 9},      {"Depth", &fx.flanger.depth, 10},
                    {"Mix", &fx.flanger.mix, 12},       {"Phase", &fx.flanger.phase, kNone},
                    {"Damp", &fx.flanger.damp, kNone}};
        case FxKind::Delay:
            return {{"Time", &fx.delay.time, 13},
                    {"Feedback", &fx.delay.fb, 14},
                    {"Low cut", &fx.delay.lcut, kNone},
                    {"High cut", &fx.delay.hcut, kNone},
                    {"Mix", &fx.delay.mix, 15}};
        case FxKind::Reverb:
            return {{"Size", &fx.reverb.size, 16},
                    {"Damping", &fx.reverb.damp, 17},
                    {"Width", &fx.reverb.width, kNone},
                    {"Pre-delay", &fx.reverb.pre, kNone},
                    {"Mix", &fx.reverb.mix, 18}};
        case FxKind::EQ:
            return {{"Mid freq", &fx.eq.mfreq, 20},  {"Mid gain", &fx.eq.mgain, 21},
                    {"Low", &fx.eq.lfreq, kNone},     {"Low gain", &fx.eq.lgain, 19},
                    {"Q", &fx.eq.mq, kNone},          {"High", &fx.eq.hfreq, kNone},
                    {"High gain", &fx.eq.hgain, 22},  {"Low cut", &fx.eq.lcut, kNone},
                    {"High cut", &fx.eq.hcut, kNone}, {"Mix", &fx.eq.mix, kNone}};
        case FxKind::Rotary:
            return {{"Spread", &fx.rotary.spread, kNone},
                    {"Distance", &fx.rotary.dist, kNone},
                    {"Balance", &fx.rotary.bal, kNone},
                    {"Mix", &fx.rotary.mix, kNone}};
    }
    return {};
}

std::pair<std::size_t, std::size_t> fx_pad_axes(const FxParams& fx, FxKind kind) noexcept {
    const std::size_t n = fx_pad_target_count(kind);
    if (n == 0) return {0, 0};  // not a kind: nothing to drive
    const FxPadParams& pad = fx.pads[static_cast<std::size_t>(kind)];
    const auto axis = [n](std::int32_t v) { return std::min(static_cast<std::size_t>(std::max(v, 0)), n - 1); };
    const std::size_t x = axis(pad.x.value());
    std::size_t y = axis(pad.y.value());
    if (x == y) y = (x + 1) % n;
    return {x, y};
}

}  // namespace kestrune::params
