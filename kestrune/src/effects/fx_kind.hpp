// The eight effect kinds of the chain, seen from the effects engine. The enumeration itself
// lives with the effect settings (parameters and presets use it too); this header brings it
// into the effects namespace so that DSP code does not reach into params for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrune/src/params/fx_settings.hpp"

namespace kestrune::effects {

// Filter 0, Distortion 1, Chorus 2, Flanger 3, Delay 4, Reverb 5, EQ 6, Rotary 7; also the index of
// every per-kind array of the chain.
using FxKind = kestrune::params::FxKind;

inline constexpr std::size_t kFxKinds = kestrune::params::kFxKindCount;

// Display name: "Filter", "Distortion", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary".
using kestrune::params::fx_kind_name;

constexpr std::size_t fx_index(FxKind kind) noexcept { return static_cast<std::size_t>(kind); }

}  // namespace kestrune::effects
