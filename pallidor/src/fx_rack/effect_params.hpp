// Each effect's name, on switch and Mix parameter, by FxKind: what the rack rows, the effect
// card and the pad's wheel share. GUI thread.
#pragma once

#include <string_view>

#include "kestrune/src/params/fx.hpp"

namespace quorle::pallidor::fx_rack {

// "Filter" .. "Rotary"; "" for a kind that names no effect.
std::string_view effect_name(kestrune::params::FxKind kind);
// A kind that names no effect gives the Rotary's (the last group).
kestrune::params::BoolParam& effect_on(kestrune::params::FxParams& fx, kestrune::params::FxKind kind);
kestrune::params::FloatParam& effect_mix(kestrune::params::FxParams& fx, kestrune::params::FxKind kind);

}  // namespace quorle::pallidor::fx_rack
