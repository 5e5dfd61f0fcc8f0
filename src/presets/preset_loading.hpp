// Loading a sound: the record becomes an ordered list of parameter edits, which the editor sends
// to the host one complete gesture (begin, set, end) at a time. GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/core/gui_context.hpp"
#include "kestrune/src/params/param_edit.hpp"
#include "kestrune/src/presets/factory_preset.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle::presets {

using kestrune::params::ParamEdit;
using kestrune::presets::PresetSettings;

// 20 drawbars, 4 percussion switches, click, vintage, key compression, gain, 78 effect edits.
inline constexpr std::size_t kPastedPresetEditCount = 106;
inline constexpr std::size_t kFactoryPresetEditCount = kPastedPresetEditCount + 1;  // and "Preset"

// The edits that make the parameters hold `settings`, in a fixed order: drawbars (upper, lower,
// pedal), percussion, click, vintage, key compression, gain, the effect edits (which also reset
// the chain order, sync choices and pre-delay), and last the "Preset" edit with
// `preset_index`, unless it is kestrune::presets::kNoFactoryPreset (a pasted sound). Reads the
// current modulation slots; writes nothing. A NaN value edits its parameter to the minimum.
std::vector<ParamEdit> preset_edits(const PresetSettings& settings, quorle::params::QuorleParams& params,
                                    std::uint8_t preset_index);

// Sends each edit as begin, set normalized value, end, one edit completely before the next.
void apply_param_edits(bridge::core::GuiContext& context, std::vector<ParamEdit> edits);

}  // namespace quorle::presets
