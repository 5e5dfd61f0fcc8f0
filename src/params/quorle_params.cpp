/*
 * Builds the parameter tree of one instance and presents it to the host as a flat list. The public
 * constructor looks up a factory sound and delegates to the private one, which turns that sound
 * into default values; the drawbar helpers expand its level arrays into parameter objects.
 * list_parameters then walks the members in a fixed order, passing group names and element numbers
 * to the append helpers. The note and channel formatters are handed to the parameters as display
 * callbacks.
 */
#include "src/params/quorle_params.hpp"

#include <utility>

#include "bridge/params/value_text.hpp"
#include "src/params/persisted_fields.hpp"

namespace quorle::params {

using bridge::params::entry;
using bridge::params::EnumVariant;
using bridge::params::FloatParamOptions;
using bridge::params::FloatRange;
using bridge::params::IntParamOptions;
using bridge::params::IntRange;
using bridge::params::ParamFlags;
using bridge::params::SmoothingStyle;
using kestrune::presets::FactoryPreset;
using kestrune::presets::PresetSettings;

namespace {

// Shared by the parameters that pick a preset or route notes: the preset, both splits and both
// channels.
constexpr ParamFlags kNonAutomatable{false, true};

// The position is the drawbar index, which also selects the level in a sound's arrays, so
// reordering these names would label the wrong drawbar.
constexpr const char* kFootages[kManualDrawbarCount] = {"16'", "5⅓'", "8'", "4'", "2⅔'", "2'", "1⅗'", "1⅓'", "1'"};
constexpr const char* kPedalFootages[kPedalDrawbarCount] = {"16'", "8'"};

// The sound's level becomes the default on a scale of 0 to 8. The two name parts are joined with a
// space, as in "Upper 8'".
IntParam drawbar_param(const char* manual, const char* footage, std::uint8_t level) {
    return IntParam(std::string(manual) + " " + footage, level, IntRange{0, kDrawbarMax});
}

// Variants keep the order of the factory table, so a variant's index is also the preset's position
// in that table.
std::vector<EnumVariant> preset_variants() {
    std::vector<EnumVariant> out;
    out.reserve(kestrune::presets::kFactoryPresetCount);
    for (const auto& p : kestrune::presets::kFactoryPresets) out.push_back({std::string(p.name), std::string(p.id)});
    return out;
}

// Expands to one constructor call per index. The drawbar types have no default constructor, so the
// array cannot be created first and filled in a loop.
template <typename Drawbar, std::size_t N, std::size_t... I>
std::array<Drawbar, N> make_drawbars(const std::array<std::uint8_t, N>& levels, std::index_sequence<I...>) {
    return {Drawbar(I, levels[I])...};
}

// Supplies the indices 0 to N - 1 to the overload above. N is deduced from the sound's level
// array, so a size that differs from the member's fails to compile.
template <typename Drawbar, std::size_t N>
std::array<Drawbar, N> make_drawbars(const std::array<std::uint8_t, N>& levels) {
    return make_drawbars<Drawbar, N>(levels, std::make_index_sequence<N>{});
}

template <typename Drawbar, std::size_t N>
void append_drawbars(ParamList& out, std::string_view group, std::array<Drawbar, N>& bars) {
    // Elements are numbered from 1 although the array starts at 0: upper_drawbars[2] is listed as
    // element 3. The field routing counts its suffixes from 1 as well.
    for (std::size_t k = 0; k < N; ++k) {
        bridge::params::append_array_element(out, group, static_cast<int>(k) + 1, bars[k].list_parameters());
    }
}

}  // namespace

UpperDrawbar::UpperDrawbar(std::size_t index, std::uint8_t level)
    : pos(drawbar_param("Upper", kFootages[index], level)) {}
ParamList UpperDrawbar::list_parameters() { return {entry(pos, "pos")}; }

PedalDrawbar::PedalDrawbar(std::size_t index, std::uint8_t level)
    : pedal(drawbar_param("Pedal", kPedalFootages[index], level)) {}
ParamList PedalDrawbar::list_parameters() { return {entry(pedal, "pedal")}; }

LowerDrawbar::LowerDrawbar(std::size_t index, std::uint8_t level)
    : lower(drawbar_param("Lower", kFootages[index], level)) {}
ParamList LowerDrawbar::list_parameters() { return {entry(lower, "lower")}; }

// ---- Value texts --------------------------------------------------------------------------

std::string note_text(std::int32_t note) {
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Floor division, so that negative notes still name a valid pitch class.
    std::int32_t octave = note / 12;
    std::int32_t pc = note % 12;
    // Integer division truncates toward zero, so note -1 first gives octave 0 and remainder -1.
    // The correction makes them -1 and 11, and the text is "B-2".
    if (pc < 0) {
        pc += 12;
        --octave;
    }
    return std::string(kNames[pc]) + std::to_string(octave - 1);
}

std::string channel_to_text(std::int32_t value) { return value == 0 ? "Off" : "Ch " + std::to_string(value); }

// The minimum, 36, means off because the router sends a note to the lower manual only when it is
// below the split, and the manuals begin at 36. The lower channel still works then.
std::string lower_split_to_text(std::int32_t value) {
    return value <= kLowerSplitMinNote ? std::string("Off") : note_text(value);
}

std::string split_to_text(std::int32_t value) { return note_text(value); }

// Values 1 to 16 are channel numbers as users count them; the plug-in subtracts 1 when it reads
// them for routing.
IntParam channel_param(std::string name, std::int32_t default_channel) {
    return IntParam(std::move(name), default_channel, IntRange{0, kChannelMax},
                    IntParamOptions{{}, channel_to_text, {}, kNonAutomatable});
}

// ---- The tree -----------------------------------------------------------------------------

QuorleParams::QuorleParams() : QuorleParams(kestrune::presets::factory_preset(FactoryPreset::Init)) {}

// The sound is only read while the members are constructed, and no reference to it is stored here.
// The delegating constructor keeps it alive for that time.
QuorleParams::QuorleParams(const PresetSettings& init)
    : preset("Preset", 0, preset_variants(), kNonAutomatable),
      upper_drawbars(make_drawbars<UpperDrawbar>(init.upper)),
      pedal_drawbars(make_drawbars<PedalDrawbar>(init.pedal)),
      lower_drawbars(make_drawbars<LowerDrawbar>(init.lower)),
      perc_on("Percussion", init.perc_on),
      perc_third("Percussion Third", init.perc_third),
      perc_soft("Percussion Soft", init.perc_soft),
      perc_fast("Percussion Fast", init.perc_fast),
      click("Key Click", init.click, FloatRange::linear(0.0f, 1.0f),
            FloatParamOptions{
                SmoothingStyle::Linear, kClickSmoothingMs, "", kestrune::params::two_decimals_text, {}, {}}),
      vintage("Vintage", init.vintage),
      keycomp("Key Compression", init.key_comp),
      tuning(
          "Tuning", kTuningDefaultHz, FloatRange::linear(kTuningMinHz, kTuningMaxHz),
          FloatParamOptions{
              SmoothingStyle::None, 0.0f, " Hz", [](float v) { return bridge::params::format_fixed(v, 1); }, {}, {}}),
      split("Split", kSplitDefaultNote, IntRange{kSplitMinNote, kSplitMaxNote},
            IntParamOptions{{}, split_to_text, {}, kNonAutomatable}),
      lsplit("Lower Split", kLowerSplitMinNote, IntRange{kLowerSplitMinNote, kLowerSplitMaxNote},
             IntParamOptions{{}, lower_split_to_text, {}, kNonAutomatable}),
      lower_ch(channel_param("Lower Channel", kLowerChannelDefault)),
      pedal_ch(channel_param("Pedal Channel", kPedalChannelDefault)),
      // The sound's own gain_db is not a default: a new instance always starts at 0 dB.
      gain(kestrune::params::output_gain_param(kGainDefaultDb, kGainMaxDb)),
      fx(init.fx, kestrune::params::kDefaultFxOrder),
      mod_matrix(kestrune::params::kDefaultModSlots),
      pedal_hold("Pedal Holds Notes", false) {}

// The order of these calls is the order the host sees, so a line moved here must move in the class
// declaration too.
ParamList QuorleParams::list_parameters() {
    ParamList out;
    // Merely a capacity hint; a list of another length is still built correctly.
    out.reserve(141);
    out.push_back(entry(preset, "preset"));
    append_drawbars(out, "Upper drawbars", upper_drawbars);
    append_drawbars(out, "Pedal drawbars", pedal_drawbars);
    append_drawbars(out, "Lower drawbars", lower_drawbars);
    out.push_back(entry(perc_on, "perc_on"));
    out.push_back(entry(perc_third, "perc_third"));
    out.push_back(entry(perc_soft, "perc_soft"));
    out.push_back(entry(perc_fast, "perc_fast"));
    out.push_back(entry(click, "click"));
    out.push_back(entry(vintage, "vintage"));
    out.push_back(entry(keycomp, "keycomp"));
    out.push_back(entry(tuning, "tuning"));
    out.push_back(entry(split, "split"));
    out.push_back(entry(lsplit, "lsplit"));
    out.push_back(entry(lower_ch, "lower_ch"));
    out.push_back(entry(pedal_ch, "pedal_ch"));
    out.push_back(entry(gain, "gain"));
    // The prefixes "fx_" and "mod_" are repeated in the shape used for field routing, and the two
    // places must agree for saved keys to reach the right set.
    bridge::params::append_group(out, "fx_", "Effects", fx.list_parameters());
    bridge::params::append_group(out, "mod_", "Mod matrix", mod_matrix.list_parameters());
    out.push_back(entry(pedal_hold, "pedal_hold"));
    return out;
}

FieldMap QuorleParams::save_fields() const { return {}; }

void QuorleParams::load_fields(const FieldMap& fields) { load_tree_fields(fields); }

std::shared_ptr<QuorleParams> params_new() { return std::make_shared<QuorleParams>(); }

}  // namespace quorle::params
