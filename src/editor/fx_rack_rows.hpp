// The rows of the effects rack in the "Chain" card: per chain position a grip to drag the
// effect, its on switch, its name, a small Mix knob and the Mix value; the dragged effect's row
// becomes an outlined placeholder, and a ghost of it follows the pointer. GUI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "kestrune/src/params/fx.hpp"
#include "pallidor/src/fx_rack/fx_rack_state.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

using pallidor::fx_rack::FxRackMessage;
using pallidor::fx_rack::FxRackState;

inline constexpr float kRackRowHeight = 30;

// "Filter" .. "Rotary"; "" for a kind that names no effect.
std::string_view effect_name(kestrune::params::FxKind kind);
kestrune::params::BoolParam& effect_on(kestrune::params::FxParams& fx, kestrune::params::FxKind kind);
kestrune::params::FloatParam& effect_mix(kestrune::params::FxParams& fx, kestrune::params::FxKind kind);

toolkit::Element<FxRackMessage> rack_row(const FxRackState& state, std::uint64_t position,
                                         kestrune::params::FxKind kind, kestrune::params::FxParams& params);
toolkit::Element<FxRackMessage> rack_drag_ghost(const FxRackState& state, kestrune::params::FxKind kind,
                                                kestrune::params::FxParams& params);

}  // namespace quorle::editor
