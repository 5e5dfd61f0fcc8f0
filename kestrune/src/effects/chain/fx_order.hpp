// sanitize_fx_order: any list of "FX Slot" values becomes a valid chain order (a permutation of
// the eight kinds). Pure; used on the audio thread (no allocation) and by the editor.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kestrune/src/effects/fx_kind.hpp"

namespace kestrune::effects::chain {

using FxOrder = std::array<FxKind, kFxKinds>;

// A value v in 1..8 names kind v - 1; other values are dropped, and so is a kind already named
// (the first slot that names a kind keeps it); the missing kinds follow in ascending order.
FxOrder sanitize_fx_order(std::span<const std::int32_t> slot_values) noexcept;

// True when `order` holds every kind exactly once.
bool is_fx_permutation(const FxOrder& order) noexcept;

}  // namespace kestrune::effects::chain
