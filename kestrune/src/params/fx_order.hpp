// The chain order as the editor sees it: it lives only in the eight "FX Slot" parameters.
// GUI thread.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/param_edit.hpp"

namespace kestrune::params {

// The eight slot values made into a valid order (the chain's sanitize rule).
std::array<FxKind, kFxSlotCount> read_fx_order(const FxParams& fx) noexcept;

// Eight integer edits, slot 1 first: slot k runs order[k] (value order[k] + 1) for the slots
// the order covers, and holds 0 (no kind) for the rest.
std::vector<ParamEdit> fx_order_edits(FxParams& fx, std::span<const FxKind> order);

}  // namespace kestrune::params
