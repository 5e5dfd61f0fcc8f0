/*
 * Turns the current parameter values into a sound record and carries such records through the
 * clipboard as text. Copying takes a snapshot, formats it and passes the text to the caller's
 * write function; pasting calls the read function and parses what it returns.
 */
#include "src/presets/preset_clipboard.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/params/fx_edits.hpp"

namespace quorle::presets {

namespace {

constexpr float kGainFloor = 0.00001f;  // -100 dB

std::uint8_t drawbar_level(std::int32_t v) noexcept {
    return static_cast<std::uint8_t>(std::clamp(v, 0, quorle::params::kDrawbarMax));
}

}  // namespace

PresetSettings preset_settings_snapshot(const quorle::params::QuorleParams& params) {
    PresetSettings p;
    for (std::size_t k = 0; k < p.upper.size(); ++k) p.upper[k] = drawbar_level(params.upper_drawbars[k].pos.value());
    for (std::size_t k = 0; k < p.lower.size(); ++k) p.lower[k] = drawbar_level(params.lower_drawbars[k].lower.value());
    for (std::size_t k = 0; k < p.pedal.size(); ++k) p.pedal[k] = drawbar_level(params.pedal_drawbars[k].pedal.value());
    p.perc_on = params.perc_on.value();
    p.perc_third = params.perc_third.value();
    p.perc_soft = params.perc_soft.value();
    p.perc_fast = params.perc_fast.value();
    p.click = params.click.value();
    p.vintage = params.vintage.value();
    p.key_comp = params.keycomp.value();
    // The parameter holds a linear factor: 1.0 gives 0 dB and 0.5 about -6 dB. The floor is
    // applied before the logarithm, since log10 of 0 is minus infinity.
    p.gain_db = 20.0f * std::log10(std::max(params.gain.value(), kGainFloor));
    p.fx = kestrune::params::fx_settings_snapshot(params.fx);
    return p;
}

std::optional<std::string> write_preset_text(const quorle::params::QuorleParams& params, const ClipboardWrite& write) {
    return write(kestrune::presets::write_preset_text(preset_settings_snapshot(params)));
}

TextResult<PresetSettings> read_preset_text(const ClipboardRead& read) {
    TextResult<std::string> text = read();
    // Returning here keeps the parser from reading a text that does not exist.
    if (!text) return TextResult<PresetSettings>::fail(std::move(text.error));
    return kestrune::presets::read_preset_text(*text.value);
}

}  // namespace quorle::presets
