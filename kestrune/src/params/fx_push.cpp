#include "kestrune/src/params/fx_push.hpp"

#include "kestrune/src/params/fx_order.hpp"

namespace kestrune::params {

FxPush read_fx_push(const FxParams& fx) noexcept {
    FxPush p;
    p.order = read_fx_order(fx);
    const BoolParam* const switches[kFxKindCount] = {&fx.filter.on, &fx.dist.on,   &fx.chorus.on, &fx.flanger.on,
                                                     &fx.delay.on,  &fx.reverb.on, &fx.eq.on,     &fx.rotary.on};
    // A host's modulation turns a switch on while value + offset is at least 0.5, as for every
    // other switch.
    for (std::size_t k = 0; k < kFxKindCount; ++k) p.enabled[k] = switches[k]->modulated_plain_value();
    p.predelay_s = fx.reverb.pre.modulated_plain_value();
    return p;
}

void publish_rotor_phases(const FxParams& fx, double horn_turns, double drum_turns) noexcept {
    if (!fx.rotor_angles) return;
    fx.rotor_angles->write(0, static_cast<float>(horn_turns));
    fx.rotor_angles->write(1, static_cast<float>(drum_turns));
}

}  // namespace kestrune::params
