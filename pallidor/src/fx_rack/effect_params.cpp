/*
 * Looks up an effect's name, on switch and mix by its kind, keeping no state. The two parameter
 * lookups return references reached through the caller's `fx`, so writes land in that parameter
 * set.
 */
#include "pallidor/src/fx_rack/effect_params.hpp"

namespace quorle::pallidor::fx_rack {

namespace kp = kestrune::params;

std::string_view effect_name(kp::FxKind kind) {
    // The bound is checked on the converted index, so a kind past the table gives an empty view
    // instead of reading outside it.
    const auto k = static_cast<std::size_t>(kind);
    return k < kp::kFxGroupNames.size() ? kp::kFxGroupNames[k] : std::string_view{};
}

kp::BoolParam& effect_on(kp::FxParams& fx, kp::FxKind kind) {
    switch (kind) {
        case kp::FxKind::Filter:
            return fx.filter.on;
        case kp::FxKind::Distortion:
            return fx.dist.on;
        case kp::FxKind::Chorus:
            return fx.chorus.on;
        case kp::FxKind::Flanger:
            return fx.flanger.on;
        case kp::FxKind::Delay:
            return fx.delay.on;
        case kp::FxKind::Reverb:
            return fx.reverb.on;
        case kp::FxKind::EQ:
            return fx.eq.on;
        // Rotary leaves the switch to share the final return with values outside the enum. With no
        // default label, compilers can warn about an unhandled kind.
        case kp::FxKind::Rotary:
            break;
    }
    return fx.rotary.on;
}

kp::FloatParam& effect_mix(kp::FxParams& fx, kp::FxKind kind) {
    switch (kind) {
        case kp::FxKind::Filter:
            return fx.filter.mix;
        case kp::FxKind::Distortion:
            return fx.dist.mix;
        case kp::FxKind::Chorus:
            return fx.chorus.mix;
        case kp::FxKind::Flanger:
            return fx.flanger.mix;
        case kp::FxKind::Delay:
            return fx.delay.mix;
        case kp::FxKind::Reverb:
            return fx.reverb.mix;
        case kp::FxKind::EQ:
            return fx.eq.mix;
        case kp::FxKind::Rotary:
            break;
    }
    return fx.rotary.mix;
}

}  // namespace quorle::pallidor::fx_rack
