// Copy and paste of a whole sound as preset text, through the editor's clipboard services.
// GUI thread. Nothing is applied here: a pasted record is loaded with preset_edits and
// apply_param_edits by the caller, so a failed paste changes no parameter.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrune/src/presets/preset_text.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle::presets {

using kestrune::presets::PresetSettings;
using kestrune::presets::TextResult;

// Puts the text on the clipboard; none on success, else the clipboard's failure message.
using ClipboardWrite = std::function<std::optional<std::string>(std::string text)>;
// The clipboard's text, or its failure message.
using ClipboardRead = std::function<TextResult<std::string>()>;

// The record of the current parameter values: drawbars clamped to 0..8, the gain in dB with
// -100 dB as the floor, the effects through fx_settings_snapshot.
PresetSettings preset_settings_snapshot(const quorle::params::QuorleParams& params);

// Writes the current sound to the clipboard; none on success, else the clipboard's message.
std::optional<std::string> write_preset_text(const quorle::params::QuorleParams& params, const ClipboardWrite& write);

// The clipboard's sound, or the first error (the clipboard's own message unchanged).
TextResult<PresetSettings> read_preset_text(const ClipboardRead& read);

}  // namespace quorle::presets
