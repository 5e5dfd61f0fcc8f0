// The rows of the effects rack in the "Chain" card: per chain position a grip to drag the
// effect, its on switch, its name, a small Mix knob and the Mix value; the dragged effect's row
// becomes an outlined placeholder, and a ghost of it follows the pointer. GUI thread.
#pragma once

#include <cstdint>

#include "kestrune/src/params/fx.hpp"
#include "pallidor/src/fx_rack/effect_params.hpp"
#include "pallidor/src/fx_rack/fx_rack_state.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

using pallidor::fx_rack::FxRackMessage;
using pallidor::fx_rack::FxRackState;

inline constexpr float kRackRowHeight = 30;

using pallidor::fx_rack::effect_mix;
using pallidor::fx_rack::effect_name;
using pallidor::fx_rack::effect_on;

toolkit::Element<FxRackMessage> rack_row(const FxRackState& state, std::uint64_t position,
                                         kestrune::params::FxKind kind, kestrune::params::FxParams& params);
toolkit::Element<FxRackMessage> rack_drag_ghost(const FxRackState& state, kestrune::params::FxKind kind,
                                                kestrune::params::FxParams& params);

}  // namespace quorle::editor
