/*
 * Answers what a factory sound is called, how it is filed and what its settings are, given its
 * number. Names, ids and categories come from the header's kFactoryPresets, while the full records
 * are built here by build_factory_presets(), which starts each sound with organ() and then
 * overwrites single effect fields. Both tables are indexed by the FactoryPreset value, so entry i
 * of one must describe the same sound as entry i of the other; nothing links them but that
 * position. Every lookup compares the index with the table size before reading, so a number
 * outside the table gives an empty text or the "Init" answer. The tables are constant, so the
 * lookups may be called in any order.
 */
#include "kestrune/src/presets/factory_preset.hpp"

#include "kestrune/src/params/fx.hpp"

namespace kestrune::presets {

// The enumerator's number is the index into kPresetCategoryNames. An enum with a byte behind it
// can hold values that name no enumerator, so the size check matters: 12 gives "FX", 13 gives an
// empty view.
std::string_view preset_category_name(PresetCategory category) noexcept {
    const auto i = static_cast<std::size_t>(category);
    return i < kPresetCategoryNames.size() ? kPresetCategoryNames[i] : std::string_view{};
}

// Reads the name column of kFactoryPresets: 28 gives "Dub Skank", while 55 or kNoFactoryPreset
// gives an empty view, which a caller can use to tell that there is no factory sound. The view
// points at a string literal, so it stays valid for the whole run.
std::string_view factory_preset_name(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].name : std::string_view{};
}

// Same lookup as factory_preset_name(), but for the id, which is not derived from the name:
// FullOrgan has the name "Full Organ" and the id "full". A display name can therefore change
// without touching the id.
std::string_view factory_preset_id(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].id : std::string_view{};
}

// There is no empty category, so an index past the table answers Init. A caller cannot tell that
// answer from the real category of sound 0 and must check the number itself if the difference
// matters.
PresetCategory factory_preset_category(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].category : PresetCategory::Init;
}

namespace {

using params::DelayType;
using params::DistShape;
using params::FilterMode;
using params::FxLfoShape;
using params::ReverbType;
using params::RotarySpeed;

// Gives an enumerator's number as a byte, the form in which the choices below are assigned to the
// effect fields. The cast keeps only the low eight bits, so an enumerator used here must lie in
// 0..255.
template <typename Enum>
constexpr std::uint8_t idx(Enum e) noexcept {
    return static_cast<std::uint8_t>(e);
}

// The organ part of a sound with the "Init" effect settings. `perc` is on, third, soft, fast
// as four digits ("1" for true); every sound has "Vintage" and "Key Compression" on.
constexpr PresetSettings organ(std::string_view upper, std::string_view lower, std::string_view pedal,
                               std::string_view perc, float click, float gain_db) noexcept {
    // The record starts from the member defaults, and each organ member is then set from an
    // argument or a fixed value, so two sounds differ in their organ part only through the
    // arguments.
    PresetSettings p;
    p.upper = parse_registration(upper);
    p.lower = parse_registration(lower);
    // The two pedal digits are read by fixed position without a length check, so the string must
    // hold two digit characters: "86" becomes {8, 6}, the 16' level first.
    p.pedal = {static_cast<std::uint8_t>(pedal[0] - '0'), static_cast<std::uint8_t>(pedal[1] - '0')};
    // The four percussion switches are also read by fixed position, and a character other than '1'
    // counts as false. "1001" means on and fast, neither third nor soft. "0101" leaves percussion
    // off but still stores third and fast, so those are the choices in force once it is switched
    // on.
    p.perc_on = perc[0] == '1';
    p.perc_third = perc[1] == '1';
    p.perc_soft = perc[2] == '1';
    p.perc_fast = perc[3] == '1';
    p.click = click;
    p.vintage = true;
    p.key_comp = true;
    p.gain_db = gain_db;
    // The effects start from the complete "Init" settings, not from the defaults of FxSettings. An
    // effect field that build_factory_presets() does not mention therefore follows
    // init_fx_settings(), and changing a value there changes each sound that does not override it.
    p.fx = params::init_fx_settings();
    return p;
}

// Each sound: its organ part, then the effect values where it differs from "Init".
constexpr std::array<PresetSettings, kFactoryPresetCount> build_factory_presets() noexcept {
    // The array size fixes the number of records, but nothing checks that each index is assigned:
    // a skipped one would keep a default record with every drawbar at 0. When adding a sound,
    // raise kFactoryPresetCount and add its enumerator, its kFactoryPresets row and its record
    // together.
    std::array<PresetSettings, kFactoryPresetCount> p{};
    // "Init" has no effect lines, so its effects are exactly init_fx_settings(). It is also the
    // record that factory_preset() returns for a number outside the table, so an edit here shows
    // up there too.
    p[0] = organ("888000000", "838000000", "80", "0101", 0.5f, 0.0f);
    // organ() returns a whole record and replaces the entry, so this line must come before the
    // sound's fx lines; placed after them, it would put their values back to "Init". The same
    // order holds for each sound below.
    p[1] = organ("888888888", "888000000", "86", "0101", 0.5f, -7.2f);
    p[1].fx.reverb_mix = 0.15f;
    p[2] = organ("838000000", "008800000", "80", "1101", 0.35f, -4.6f);
    p[2].fx.reverb_mix = 0.12f;
    p[3] = organ("888400000", "808000000", "80", "0101", 0.6f, -2.3f);
    p[3].fx.dist_drive = 4.0f;
    p[3].fx.dist_tone = 0.45f;
    p[3].fx.dist_mix = 0.35f;
    // Only the sounds with a rotary_speed line fix the speed. The others, such as p[1] and p[2],
    // keep the "Init" speed and would follow a change to it.
    p[3].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[4] = organ("888800000", "808400000", "80", "1010", 0.5f, -3.5f);
    p[4].fx.reverb_mix = 0.2f;
    p[4].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[5] = organ("888888000", "888000000", "84", "0101", 0.7f, -3.2f);
    p[5].fx.dist_drive = 8.0f;
    p[5].fx.dist_tone = 0.6f;
    p[5].fx.dist_mix = 0.6f;
    p[5].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[6] = organ("008800000", "006300000", "80", "0101", 0.25f, 5.0f);
    p[6].fx.reverb_mix = 0.25f;
    // 12 dB is the highest gain in the table, shared with p[52], and the lowest is -10.2 dB in
    // p[51]. As an amplitude factor, 12 dB is about 3.98 and -10.2 dB about 0.31, so a change to
    // the drawbars usually calls for a new look at this number.
    p[7] = organ("005300000", "004200000", "60", "0101", 0.2f, 12.0f);
    p[7].fx.reverb_mix = 0.2f;
    p[8] = organ("848000000", "636000000", "85", "0101", 0.2f, 3.4f);
    p[8].fx.reverb_mix = 0.45f;
    p[8].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[9] = organ("800000888", "006000000", "80", "1001", 0.5f, -2.0f);
    p[9].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[10] = organ("888000000", "838000000", "80", "1101", 0.45f, -4.7f);
    p[11] = organ("008000000", "006000000", "80", "1101", 0.4f, -4.8f);
    p[11].fx.reverb_mix = 0.08f;
    p[12] = organ("886000000", "806000000", "80", "0101", 0.55f, 0.5f);
    p[13] = organ("888808008", "808800000", "86", "0101", 0.6f, -4.0f);
    p[13].fx.dist_drive = 2.5f;
    p[13].fx.dist_tone = 0.55f;
    p[13].fx.dist_mix = 0.3f;
    p[13].fx.reverb_mix = 0.18f;
    p[13].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[14] = organ("808808008", "606606000", "80", "0101", 0.3f, -0.9f);
    p[14].fx.reverb_size = 0.85f;
    p[14].fx.reverb_mix = 0.35f;
    p[14].fx.reverb_type = idx(ReverbType::Hall);
    p[14].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[15] = organ("688600000", "006600000", "80", "0101", 0.25f, 1.4f);
    p[15].fx.reverb_mix = 0.3f;
    p[15].fx.reverb_type = idx(ReverbType::Hall);
    p[16] = organ("008080800", "005050000", "80", "0101", 0.2f, -0.6f);
    p[16].fx.reverb_mix = 0.15f;
    p[17] = organ("006876540", "006540000", "80", "0101", 0.4f, 0.5f);
    p[17].fx.reverb_mix = 0.15f;
    p[18] = organ("004566543", "004454000", "80", "0101", 0.1f, 5.1f);
    p[18].fx.reverb_mix = 0.3f;
    p[18].fx.reverb_type = idx(ReverbType::Hall);
    p[19] = organ("808000000", "006000000", "80", "1010", 0.3f, 1.2f);
    p[19].fx.reverb_mix = 0.2f;
    p[20] = organ("888000008", "008000000", "80", "1001", 0.7f, -1.5f);
    p[20].fx.reverb_mix = 0.06f;
    p[20].fx.rotary_speed = idx(RotarySpeed::Stop);
    // The lower registration is all zeros, so each lower drawbar is at 0; p[43] and p[44], the
    // other two bass sounds, do the same. The pedal keeps its own levels, here 8 and 4.
    p[21] = organ("860000000", "000000000", "84", "1001", 0.65f, -0.8f);
    // The zero is written out because leaving the line away would not mean zero: the field would
    // keep the mix from init_fx_settings().
    p[21].fx.reverb_mix = 0.0f;
    p[21].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[22] = organ("008800000", "006600000", "80", "1001", 0.6f, -0.7f);
    p[22].fx.reverb_mix = 0.12f;
    p[23] = organ("888600000", "888000000", "86", "0101", 0.7f, -2.1f);
    p[23].fx.dist_drive = 6.0f;
    p[23].fx.dist_tone = 0.55f;
    p[23].fx.dist_mix = 0.55f;
    p[23].fx.dist_presence = 2.0f;
    p[23].fx.reverb_mix = 0.15f;
    p[23].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[24] = organ("668644220", "646400000", "86", "0101", 0.15f, 4.5f);
    p[24].fx.reverb_size = 0.8f;
    p[24].fx.reverb_mix = 0.4f;
    p[24].fx.reverb_type = idx(ReverbType::Hall);
    p[25] = organ("888808008", "808000000", "80", "0101", 0.5f, -2.9f);
    p[25].fx.reverb_mix = 0.15f;
    p[25].fx.flanger_rate = 0.12f;
    p[25].fx.flanger_depth = 3.5f;
    p[25].fx.flanger_delay = 2.0f;
    // The sign belongs to the value. This sound and p[48] use negative flanger feedback, p[26] and
    // p[40] positive, so a range or an editor that handles this field must keep both signs.
    p[25].fx.flanger_feedback = -0.8f;
    p[25].fx.flanger_mix = 0.6f;
    p[26] = organ("888600000", "806000000", "80", "0101", 0.6f, -0.4f);
    p[26].fx.dist_drive = 3.0f;
    p[26].fx.dist_mix = 0.3f;
    p[26].fx.reverb_mix = 0.25f;
    p[26].fx.reverb_type = idx(ReverbType::Plate);
    p[26].fx.flanger_rate = 0.3f;
    p[26].fx.flanger_depth = 2.5f;
    p[26].fx.flanger_feedback = 0.6f;
    p[26].fx.flanger_mix = 0.45f;
    p[26].fx.flanger_shape = idx(FxLfoShape::Triangle);
    p[26].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[27] = organ("888800000", "808400000", "80", "1010", 0.5f, -0.5f);
    p[27].fx.delay_time = 0.38f;
    p[27].fx.delay_feedback = 0.4f;
    p[27].fx.delay_mix = 0.25f;
    p[27].fx.delay_type = idx(DelayType::Tape);
    p[27].fx.delay_high_cut = 4000.0f;
    p[27].fx.reverb_mix = 0.15f;
    p[28] = organ("008800000", "006600000", "80", "1101", 0.6f, 0.5f);
    p[28].fx.delay_time = 0.375f;
    p[28].fx.delay_feedback = 0.55f;
    p[28].fx.delay_mix = 0.35f;
    p[28].fx.delay_type = idx(DelayType::PingPong);
    // The two cuts bound the band the repeats keep, so the low cut has to stay below the high cut;
    // here they leave 300 to 3500. p[27] sets only the high cut and takes its low cut from "Init".
    p[28].fx.delay_low_cut = 300.0f;
    p[28].fx.delay_high_cut = 3500.0f;
    p[28].fx.reverb_mix = 0.25f;
    p[28].fx.reverb_type = idx(ReverbType::Hall);
    p[28].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[29] = organ("808000808", "808000000", "88", "0101", 0.0f, 2.7f);
    p[29].fx.chorus_rate = 0.1f;
    p[29].fx.chorus_depth = 3.0f;
    p[29].fx.chorus_mix = 0.35f;
    p[29].fx.chorus_drift = 0.5f;
    p[29].fx.reverb_size = 0.95f;
    p[29].fx.reverb_damp = 0.3f;
    p[29].fx.reverb_width = 1.0f;
    p[29].fx.reverb_mix = 0.55f;
    p[29].fx.reverb_type = idx(ReverbType::Hall);
    p[29].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[30] = organ("006876540", "004540000", "80", "0101", 0.0f, 8.1f);
    p[30].fx.chorus_depth = 5.0f;
    p[30].fx.chorus_mix = 0.45f;
    // A plain number of voices, not a choice from an enum, so it does not go through idx().
    p[30].fx.chorus_voices = 3;
    p[30].fx.chorus_drift = 0.4f;
    p[30].fx.reverb_size = 1.0f;
    p[30].fx.reverb_damp = 0.25f;
    p[30].fx.reverb_width = 1.0f;
    p[30].fx.reverb_mix = 0.6f;
    p[30].fx.reverb_type = idx(ReverbType::Hall);
    p[31] = organ("888888000", "888000000", "80", "0101", 0.75f, -4.5f);
    p[31].fx.dist_drive = 14.0f;
    p[31].fx.dist_tone = 0.55f;
    p[31].fx.dist_mix = 0.8f;
    p[31].fx.dist_shape = idx(DistShape::Hard);
    p[31].fx.dist_presence = 4.0f;
    p[31].fx.dist_keep = 0.3f;
    p[31].fx.reverb_mix = 0.15f;
    p[31].fx.reverb_type = idx(ReverbType::Plate);
    p[31].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[32] = organ("800000888", "006000000", "80", "1001", 0.5f, -0.8f);
    p[32].fx.dist_drive = 6.0f;
    p[32].fx.dist_tone = 0.4f;
    p[32].fx.dist_mix = 0.5f;
    p[32].fx.dist_shape = idx(DistShape::Fold);
    p[32].fx.dist_bias = 0.2f;
    p[32].fx.reverb_mix = 0.12f;
    p[33] = organ("888600000", "808000000", "80", "0101", 0.5f, 2.1f);
    p[33].fx.dist_drive = 3.0f;
    p[33].fx.dist_mix = 0.4f;
    p[33].fx.dist_bias = 0.3f;
    // As in p[21], an explicit zero replaces the "Init" reverb mix. The reverb type is left alone,
    // so it is still the "Init" one if the mix is raised later.
    p[33].fx.reverb_mix = 0.0f;
    // This sound and p[51] name their filter mode. p[34], p[35] and p[44] set cutoff, resonance
    // and mix but no mode, so they take the "Init" mode, and changing that default would alter
    // those three and not these two.
    p[33].fx.fxfilter_mode = idx(FilterMode::Bandpass);
    p[33].fx.fxfilter_cutoff = 1200.0f;
    p[33].fx.fxfilter_res = 0.4f;
    p[33].fx.fxfilter_mix = 1.0f;
    p[33].fx.eq_low_cut = 400.0f;
    p[33].fx.eq_high_cut = 3500.0f;
    // Each sound that sets EQ cuts or gains also sets eq_mix to 1.0, so its EQ does not depend on
    // the mix in "Init". Keep the pair together when adding an EQ to another sound.
    p[33].fx.eq_mix = 1.0f;
    p[34] = organ("800000888", "006000000", "80", "1101", 0.5f, -6.8f);
    p[34].fx.dist_drive = 3.0f;
    p[34].fx.dist_mix = 0.35f;
    p[34].fx.reverb_mix = 0.12f;
    p[34].fx.fxfilter_cutoff = 1800.0f;
    p[34].fx.fxfilter_res = 0.75f;
    p[34].fx.fxfilter_mix = 1.0f;
    p[34].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[35] = organ("888000000", "808000000", "80", "0101", 0.2f, 7.1f);
    p[35].fx.chorus_rate = 0.3f;
    p[35].fx.chorus_depth = 10.0f;
    p[35].fx.chorus_delay = 15.0f;
    p[35].fx.chorus_mix = 0.6f;
    p[35].fx.reverb_damp = 0.7f;
    p[35].fx.reverb_mix = 0.35f;
    p[35].fx.reverb_type = idx(ReverbType::Hall);
    p[35].fx.fxfilter_cutoff = 500.0f;
    p[35].fx.fxfilter_res = 0.6f;
    p[35].fx.fxfilter_mix = 1.0f;
    p[36] = organ("000000880", "006000000", "80", "1101", 0.3f, 0.6f);
    p[36].fx.delay_time = 0.25f;
    p[36].fx.delay_feedback = 0.5f;
    p[36].fx.delay_mix = 0.35f;
    p[36].fx.delay_type = idx(DelayType::PingPong);
    p[36].fx.reverb_mix = 0.3f;
    p[36].fx.reverb_type = idx(ReverbType::Plate);
    p[37] = organ("000008008", "004000000", "80", "1101", 0.1f, 0.7f);
    p[37].fx.chorus_depth = 2.0f;
    p[37].fx.chorus_mix = 0.4f;
    p[37].fx.chorus_voices = 4;
    p[37].fx.reverb_size = 0.75f;
    p[37].fx.reverb_mix = 0.4f;
    p[37].fx.reverb_type = idx(ReverbType::Plate);
    p[38] = organ("004566543", "004454000", "80", "0101", 0.0f, 10.4f);
    p[38].fx.chorus_rate = 0.7f;
    p[38].fx.chorus_depth = 6.0f;
    p[38].fx.chorus_mix = 0.55f;
    p[38].fx.chorus_voices = 4;
    p[38].fx.chorus_tone = 6000.0f;
    p[38].fx.chorus_drift = 0.3f;
    p[38].fx.reverb_mix = 0.35f;
    p[38].fx.reverb_type = idx(ReverbType::Hall);
    // Only this sound and p[52] change rotary_mix. Their rotary speed is not set, so it stays at
    // the "Init" speed.
    p[38].fx.rotary_mix = 0.5f;
    p[39] = organ("008808000", "006600000", "80", "0101", 0.35f, 3.2f);
    p[39].fx.chorus_rate = 0.5f;
    p[39].fx.chorus_mix = 0.5f;
    p[39].fx.reverb_mix = 0.15f;
    p[39].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[39].fx.rotary_balance = 0.5f;
    p[40] = organ("888888888", "888000000", "86", "0101", 0.3f, 2.9f);
    p[40].fx.dist_drive = 5.0f;
    p[40].fx.dist_tone = 0.4f;
    p[40].fx.dist_mix = 0.5f;
    // The order of the fx lines within one sound has no effect, since each writes a different
    // field. It does not describe the order of the effects either, because the chain order is not
    // part of a sound.
    p[40].fx.delay_time = 0.45f;
    p[40].fx.delay_feedback = 0.45f;
    p[40].fx.delay_mix = 0.3f;
    p[40].fx.delay_type = idx(DelayType::Tape);
    p[40].fx.delay_high_cut = 5000.0f;
    p[40].fx.reverb_size = 0.95f;
    p[40].fx.reverb_mix = 0.5f;
    p[40].fx.reverb_type = idx(ReverbType::Hall);
    p[40].fx.flanger_rate = 0.08f;
    p[40].fx.flanger_feedback = 0.4f;
    p[40].fx.flanger_mix = 0.35f;
    p[41] = organ("888600000", "808000000", "80", "0101", 0.6f, -5.1f);
    p[41].fx.reverb_mix = 0.08f;
    p[41].fx.rotary_speed = idx(RotarySpeed::Fast);
    // p[41] and p[42] are the only sounds that set rotary_distance and rotary_spread, and they
    // move them in opposite directions: 0.4 with 180 here, 2.0 with 60 there. The speed differs as
    // well, since p[42] keeps the one from "Init".
    p[41].fx.rotary_distance = 0.4f;
    p[41].fx.rotary_spread = 180.0f;
    p[41].fx.rotary_balance = 0.3f;
    p[42] = organ("888400000", "806000000", "80", "0101", 0.5f, 0.5f);
    p[42].fx.reverb_size = 0.7f;
    p[42].fx.reverb_mix = 0.3f;
    p[42].fx.rotary_distance = 2.0f;
    p[42].fx.rotary_spread = 60.0f;
    p[43] = organ("880000000", "000000000", "86", "1001", 0.7f, -3.8f);
    p[43].fx.dist_drive = 7.0f;
    p[43].fx.dist_mix = 0.7f;
    p[43].fx.dist_keep = 0.8f;
    p[43].fx.reverb_mix = 0.0f;
    p[43].fx.eq_low_gain = 3.0f;
    p[43].fx.eq_mix = 1.0f;
    p[43].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[44] = organ("808000000", "000000000", "84", "1101", 0.5f, -6.9f);
    p[44].fx.dist_drive = 3.0f;
    p[44].fx.dist_mix = 0.4f;
    p[44].fx.reverb_mix = 0.0f;
    p[44].fx.fxfilter_cutoff = 700.0f;
    p[44].fx.fxfilter_res = 0.55f;
    p[44].fx.fxfilter_mix = 1.0f;
    p[44].fx.rotary_speed = idx(RotarySpeed::Stop);
    p[45] = organ("888400000", "806000000", "80", "0101", 0.5f, -0.5f);
    p[45].fx.dist_drive = 2.0f;
    p[45].fx.dist_mix = 0.3f;
    p[45].fx.dist_bias = 0.3f;
    p[45].fx.chorus_rate = 0.4f;
    p[45].fx.chorus_depth = 1.0f;
    p[45].fx.chorus_mix = 1.0f;
    // One voice together with a chorus_mix of 1.0 occurs here and in p[54]. The other sounds with
    // a chorus mix stay at 0.6 or below.
    p[45].fx.chorus_voices = 1;
    p[45].fx.chorus_drift = 0.8f;
    p[45].fx.reverb_mix = 0.12f;
    p[45].fx.eq_low_cut = 120.0f;
    p[45].fx.eq_high_cut = 6000.0f;
    p[45].fx.eq_mix = 1.0f;
    p[46] = organ("800000888", "006000000", "80", "1001", 0.5f, 1.7f);
    // The only sound with a delay mix that leaves delay_time to "Init", so a new default time
    // changes its echo spacing. p[47] is the reverse case: it sets the time but takes its feedback
    // from "Init".
    p[46].fx.delay_feedback = 0.45f;
    p[46].fx.delay_mix = 0.3f;
    p[46].fx.delay_type = idx(DelayType::PingPong);
    p[46].fx.reverb_mix = 0.15f;
    p[46].fx.reverb_type = idx(ReverbType::Plate);
    p[46].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[47] = organ("008800000", "006300000", "80", "0101", 0.25f, 7.1f);
    p[47].fx.delay_time = 0.45f;
    p[47].fx.delay_mix = 0.25f;
    p[47].fx.delay_type = idx(DelayType::Bbd);
    p[47].fx.reverb_mix = 0.3f;
    p[47].fx.reverb_type = idx(ReverbType::Hall);
    p[48] = organ("808808008", "606606000", "80", "0101", 0.2f, 4.2f);
    p[48].fx.chorus_mix = 0.4f;
    p[48].fx.chorus_voices = 3;
    p[48].fx.reverb_size = 0.9f;
    p[48].fx.reverb_mix = 0.5f;
    p[48].fx.reverb_type = idx(ReverbType::Hall);
    p[48].fx.flanger_rate = 0.15f;
    p[48].fx.flanger_feedback = -0.5f;
    p[48].fx.flanger_mix = 0.3f;
    p[48].fx.flanger_shape = idx(FxLfoShape::Triangle);
    p[48].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[49] = organ("888800000", "808400000", "80", "1010", 0.5f, -2.2f);
    p[49].fx.reverb_size = 0.7f;
    p[49].fx.reverb_mix = 0.35f;
    p[49].fx.reverb_type = idx(ReverbType::Plate);
    p[49].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[50] = organ("838000000", "008800000", "80", "1101", 0.4f, -2.7f);
    p[50].fx.dist_drive = 2.5f;
    p[50].fx.dist_mix = 0.3f;
    p[50].fx.reverb_size = 0.35f;
    p[50].fx.reverb_mix = 0.2f;
    p[50].fx.eq_mid_freq = 800.0f;
    p[50].fx.eq_mid_gain = -3.0f;
    p[50].fx.eq_high_cut = 9000.0f;
    p[50].fx.eq_mix = 1.0f;
    // The extreme of the table: it has the highest click and distortion drive and the lowest gain.
    // With the distortion mix at 1.0 as well, drive and gain should be tuned together.
    p[51] = organ("888888888", "888000000", "80", "0101", 0.9f, -10.2f);
    p[51].fx.dist_drive = 20.0f;
    p[51].fx.dist_mix = 1.0f;
    p[51].fx.dist_shape = idx(DistShape::Hard);
    p[51].fx.delay_time = 0.12f;
    p[51].fx.delay_feedback = 0.6f;
    p[51].fx.delay_mix = 0.25f;
    p[51].fx.delay_type = idx(DelayType::PingPong);
    p[51].fx.fxfilter_mode = idx(FilterMode::Highpass);
    p[51].fx.fxfilter_cutoff = 300.0f;
    p[51].fx.fxfilter_res = 0.5f;
    p[51].fx.fxfilter_mix = 1.0f;
    p[51].fx.rotary_speed = idx(RotarySpeed::Fast);
    p[52] = organ("007700000", "005500000", "80", "0101", 0.0f, 12.0f);
    p[52].fx.chorus_depth = 5.0f;
    p[52].fx.chorus_mix = 0.5f;
    p[52].fx.chorus_voices = 3;
    p[52].fx.chorus_drift = 0.3f;
    p[52].fx.reverb_size = 0.85f;
    p[52].fx.reverb_mix = 0.45f;
    p[52].fx.reverb_type = idx(ReverbType::Hall);
    p[52].fx.rotary_mix = 0.6f;
    p[53] = organ("800808000", "800800000", "80", "0101", 0.0f, 9.7f);
    p[53].fx.delay_time = 0.7f;
    // The highest delay feedback among the sounds. Taken as the share of each repeat that is fed
    // back, 0.75 leaves about 0.32 after four repeats; at 1 or above the repeats would no longer
    // fade.
    p[53].fx.delay_feedback = 0.75f;
    p[53].fx.delay_mix = 0.4f;
    p[53].fx.delay_type = idx(DelayType::Tape);
    p[53].fx.delay_low_cut = 200.0f;
    p[53].fx.delay_high_cut = 3000.0f;
    p[53].fx.reverb_size = 0.95f;
    p[53].fx.reverb_mix = 0.5f;
    p[53].fx.reverb_type = idx(ReverbType::Hall);
    p[53].fx.flanger_rate = 0.05f;
    p[53].fx.flanger_depth = 4.0f;
    p[53].fx.flanger_mix = 0.4f;
    p[54] = organ("008004000", "004200000", "80", "0101", 0.15f, 7.8f);
    p[54].fx.chorus_rate = 5.5f;
    p[54].fx.chorus_depth = 1.5f;
    p[54].fx.chorus_delay = 5.0f;
    p[54].fx.chorus_mix = 1.0f;
    p[54].fx.chorus_voices = 1;
    p[54].fx.reverb_mix = 0.2f;
    p[54].fx.rotary_speed = idx(RotarySpeed::Stop);
    return p;
}

// Built at compile time: a lookup is a copy of constant data.
constexpr std::array<PresetSettings, kFactoryPresetCount> kFactoryPresetRecords = build_factory_presets();

}  // namespace

// Returns the record by value, so the caller may change its copy without touching the table. The
// last valid number is 54; 55 already takes the fallback.
PresetSettings factory_preset(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    // Index 255 (a pasted sound) and any other non-factory index fall back to "Init".
    return i < kFactoryPresetRecords.size() ? kFactoryPresetRecords[i] : kFactoryPresetRecords[0];
}

}  // namespace kestrune::presets
