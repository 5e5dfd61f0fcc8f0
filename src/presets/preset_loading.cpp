/*
 * Turns a sound record into parameter edits and sends them to the host. preset_edits only builds
 * the list, so nothing changes until the caller passes it to apply_param_edits, which walks it in
 * order.
 */
#include "src/presets/preset_loading.hpp"

#include <array>
#include <cmath>

#include "kestrune/src/params/fx_edits.hpp"

namespace quorle::presets {

using kestrune::params::bool_edit;
using kestrune::params::enum_edit;
using kestrune::params::float_edit;
using kestrune::params::int_edit;

namespace {

// The initial reservation; the list grows only for the effect part.
constexpr std::size_t kInitialEditCapacity = 64;
// At this level the linear factor would be 0.00001; from here down exactly 0 is used instead.
constexpr float kSilentGainDb = -100.0f;

}  // namespace

std::vector<ParamEdit> preset_edits(const PresetSettings& s, quorle::params::QuorleParams& params,
                                    std::uint8_t preset_index) {
    std::vector<ParamEdit> out;
    out.reserve(kInitialEditCapacity);

    for (std::size_t k = 0; k < s.upper.size(); ++k) out.push_back(int_edit(params.upper_drawbars[k].pos, s.upper[k]));
    for (std::size_t k = 0; k < s.lower.size(); ++k)
        out.push_back(int_edit(params.lower_drawbars[k].lower, s.lower[k]));
    for (std::size_t k = 0; k < s.pedal.size(); ++k)
        out.push_back(int_edit(params.pedal_drawbars[k].pedal, s.pedal[k]));

    out.push_back(bool_edit(params.perc_on, s.perc_on));
    out.push_back(bool_edit(params.perc_third, s.perc_third));
    out.push_back(bool_edit(params.perc_soft, s.perc_soft));
    out.push_back(bool_edit(params.perc_fast, s.perc_fast));
    out.push_back(float_edit(params.click, s.click));
    out.push_back(bool_edit(params.vintage, s.vintage));
    out.push_back(bool_edit(params.keycomp, s.key_comp));

    // -100 dB and below, and a NaN, are silence: the gain range then clamps to its minimum.
    const float linear = s.gain_db > kSilentGainDb ? std::pow(10.0f, s.gain_db / 20.0f) : 0.0f;
    // The parameter expects a linear factor, so 0 dB is sent as 1 and -6 dB as about 0.501.
    out.push_back(float_edit(params.gain, linear));

    // The effect edits are built from the modulation slots as they stand now, not from the sound.
    // The slots are listed one by one, so a larger kModSlotCount needs more entries here.
    const std::array<kestrune::params::ModSlotState, kestrune::params::kModSlotCount> slots = {
        kestrune::params::mod_slot_state(params.mod_matrix.slots[0]),
        kestrune::params::mod_slot_state(params.mod_matrix.slots[1]),
    };
    const std::vector<ParamEdit> fx = kestrune::params::fx_settings_edits(params.fx, s.fx, slots);
    out.insert(out.end(), fx.begin(), fx.end());

    // Without this edit, a pasted sound leaves the "Preset" parameter at its earlier choice.
    if (preset_index != kestrune::presets::kNoFactoryPreset) out.push_back(enum_edit(params.preset, preset_index));
    return out;
}

void apply_param_edits(bridge::core::GuiContext& context, std::vector<ParamEdit> edits) {
    for (const ParamEdit& e : edits) {
        context.begin_set_parameter(e.param);
        context.set_parameter_normalized(e.param, e.normalized);
        context.end_set_parameter(e.param);
    }
}

}  // namespace quorle::presets
