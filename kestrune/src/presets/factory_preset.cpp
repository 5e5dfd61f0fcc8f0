#include "kestrune/src/presets/factory_preset.hpp"

namespace kestrune::presets {

std::string_view preset_category_name(PresetCategory category) noexcept {
    const auto i = static_cast<std::size_t>(category);
    return i < kPresetCategoryNames.size() ? kPresetCategoryNames[i] : std::string_view{};
}

std::string_view factory_preset_name(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].name : std::string_view{};
}

std::string_view factory_preset_id(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].id : std::string_view{};
}

PresetCategory factory_preset_category(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].category : PresetCategory::Init;
}

namespace {

// The organ part of a sound; the effects start as "Init" and each sound changes a few of them.
// `perc` gives on, third, soft and fast as four digits.
constexpr PresetSettings organ(std::string_view upper, std::string_view lower, std::uint8_t pedal_16,
                               std::uint8_t pedal_8, std::string_view perc, float click, float gain_db) noexcept {
    PresetSettings p;
    p.upper = parse_registration(upper);
    p.lower = parse_registration(lower);
    p.pedal = {pedal_16, pedal_8};
    p.perc_on = perc[0] == '1';
    p.perc_third = perc[1] == '1';
    p.perc_soft = perc[2] == '1';
    p.perc_fast = perc[3] == '1';
    p.click = click;
    p.vintage = true;
    p.key_comp = true;
    p.gain_db = gain_db;
    p.fx = params::init_fx_settings();
    return p;
}

constexpr std::array<PresetSettings, kFactoryPresetCount> make_factory_presets() noexcept {
    std::array<PresetSettings, kFactoryPresetCount> t{};
    t[0] = organ("888000000", "838000000", 8, 0, "0101", 0.5f, 0.0f);
    // 1 Full Organ
    {
        PresetSettings p = organ("888888888", "888000000", 8, 6, "0101", 0.5f, -7.2f);
        p.fx.reverb_mix = 0.15f;
        t[1] = p;
    }
    // 2 Jazz
    {
        PresetSettings p = organ("838000000", "008800000", 8, 0, "1101", 0.35f, -4.6f);
        p.fx.reverb_mix = 0.12f;
        t[2] = p;
    }
    // 3 Blues
    {
        PresetSettings p = organ("888400000", "808000000", 8, 0, "0101", 0.6f, -2.3f);
        p.fx.dist_drive = 4.0f;
        p.fx.dist_tone = 0.45f;
        p.fx.dist_mix = 0.35f;
        p.fx.rotary_speed = 2;
        t[3] = p;
    }
    // 4 Gospel
    {
        PresetSettings p = organ("888800000", "808400000", 8, 0, "1010", 0.5f, -3.5f);
        p.fx.reverb_mix = 0.2f;
        p.fx.rotary_speed = 2;
        t[4] = p;
    }
    // 5 Rock
    {
        PresetSettings p = organ("888888000", "888000000", 8, 4, "0101", 0.7f, -3.2f);
        p.fx.dist_drive = 8.0f;
        p.fx.dist_tone = 0.6f;
        p.fx.dist_mix = 0.6f;
        p.fx.rotary_speed = 2;
        t[5] = p;
    }
    // 6 Ballad
    {
        PresetSettings p = organ("008800000", "006300000", 8, 0, "0101", 0.25f, 5.0f);
        p.fx.reverb_mix = 0.25f;
        t[6] = p;
    }
    // 7 Flutes
    {
        PresetSettings p = organ("005300000", "004200000", 6, 0, "0101", 0.2f, 12.0f);
        p.fx.reverb_mix = 0.2f;
        t[7] = p;
    }
    // 8 Church
    {
        PresetSettings p = organ("848000000", "636000000", 8, 5, "0101", 0.2f, 3.4f);
        p.fx.reverb_mix = 0.45f;
        p.fx.rotary_speed = 0;
        t[8] = p;
    }
    // 9 Bright Lead
    {
        PresetSettings p = organ("800000888", "006000000", 8, 0, "1001", 0.5f, -2.0f);
        p.fx.rotary_speed = 2;
        t[9] = p;
    }
    // 10 Soul Jazz
    {
        PresetSettings p = organ("888000000", "838000000", 8, 0, "1101", 0.45f, -4.7f);
        t[10] = p;
    }
    // 11 Bebop
    {
        PresetSettings p = organ("008000000", "006000000", 8, 0, "1101", 0.4f, -4.8f);
        p.fx.reverb_mix = 0.08f;
        t[11] = p;
    }
    // 12 Memphis Soul
    {
        PresetSettings p = organ("886000000", "806000000", 8, 0, "0101", 0.55f, 0.5f);
        t[12] = p;
    }
    // 13 Shout
    {
        PresetSettings p = organ("888808008", "808800000", 8, 6, "0101", 0.6f, -4.0f);
        p.fx.dist_drive = 2.5f;
        p.fx.dist_tone = 0.55f;
        p.fx.dist_mix = 0.3f;
        p.fx.reverb_mix = 0.18f;
        p.fx.rotary_speed = 2;
        t[13] = p;
    }
    // 14 Ballpark
    {
        PresetSettings p = organ("808808008", "606606000", 8, 0, "0101", 0.3f, -0.9f);
        p.fx.reverb_size = 0.85f;
        p.fx.reverb_mix = 0.35f;
        p.fx.reverb_type = 1;
        p.fx.rotary_speed = 2;
        t[14] = p;
    }
    // 15 Chapel Pop
    {
        PresetSettings p = organ("688600000", "006600000", 8, 0, "0101", 0.25f, 1.4f);
        p.fx.reverb_mix = 0.3f;
        p.fx.reverb_type = 1;
        t[15] = p;
    }
    // 16 Clarinet
    {
        PresetSettings p = organ("008080800", "005050000", 8, 0, "0101", 0.2f, -0.6f);
        p.fx.reverb_mix = 0.15f;
        t[16] = p;
    }
    // 17 Brass
    {
        PresetSettings p = organ("006876540", "006540000", 8, 0, "0101", 0.4f, 0.5f);
        p.fx.reverb_mix = 0.15f;
        t[17] = p;
    }
    // 18 Strings
    {
        PresetSettings p = organ("004566543", "004454000", 8, 0, "0101", 0.1f, 5.1f);
        p.fx.reverb_mix = 0.3f;
        p.fx.reverb_type = 1;
        t[18] = p;
    }
    // 19 Lounge
    {
        PresetSettings p = organ("808000000", "006000000", 8, 0, "1010", 0.3f, 1.2f);
        p.fx.reverb_mix = 0.2f;
        t[19] = p;
    }
    // 20 Funk Comp
    {
        PresetSettings p = organ("888000008", "008000000", 8, 0, "1001", 0.7f, -1.5f);
        p.fx.reverb_mix = 0.06f;
        p.fx.rotary_speed = 0;
        t[20] = p;
    }
    // 21 Organ Bass
    {
        PresetSettings p = organ("860000000", "000000000", 8, 4, "1001", 0.65f, -0.8f);
        p.fx.reverb_mix = 0.0f;
        p.fx.rotary_speed = 0;
        t[21] = p;
    }
    // 22 Ska
    {
        PresetSettings p = organ("008800000", "006600000", 8, 0, "1001", 0.6f, -0.7f);
        p.fx.reverb_mix = 0.12f;
        t[22] = p;
    }
    // 23 Prog Rock
    {
        PresetSettings p = organ("888600000", "888000000", 8, 6, "0101", 0.7f, -2.1f);
        p.fx.dist_drive = 6.0f;
        p.fx.dist_tone = 0.55f;
        p.fx.dist_mix = 0.55f;
        p.fx.dist_presence = 2.0f;
        p.fx.reverb_mix = 0.15f;
        p.fx.rotary_speed = 2;
        t[23] = p;
    }
    // 24 Hymn
    {
        PresetSettings p = organ("668644220", "646400000", 8, 6, "0101", 0.15f, 4.5f);
        p.fx.reverb_size = 0.8f;
        p.fx.reverb_mix = 0.4f;
        p.fx.reverb_type = 1;
        t[24] = p;
    }
    // 25 Jet Organ
    {
        PresetSettings p = organ("888808008", "808000000", 8, 0, "0101", 0.5f, -2.9f);
        p.fx.reverb_mix = 0.15f;
        p.fx.flanger_rate = 0.12f;
        p.fx.flanger_depth = 3.5f;
        p.fx.flanger_delay = 2.0f;
        p.fx.flanger_feedback = -0.8f;
        p.fx.flanger_mix = 0.6f;
        t[25] = p;
    }
    // 26 Psych Swirl
    {
        PresetSettings p = organ("888600000", "806000000", 8, 0, "0101", 0.6f, -0.4f);
        p.fx.dist_drive = 3.0f;
        p.fx.dist_mix = 0.3f;
        p.fx.reverb_mix = 0.25f;
        p.fx.reverb_type = 2;
        p.fx.flanger_rate = 0.3f;
        p.fx.flanger_depth = 2.5f;
        p.fx.flanger_feedback = 0.6f;
        p.fx.flanger_mix = 0.45f;
        p.fx.flanger_shape = 1;
        p.fx.rotary_speed = 2;
        t[26] = p;
    }
    // 27 Tape Echo Gospel
    {
        PresetSettings p = organ("888800000", "808400000", 8, 0, "1010", 0.5f, -0.5f);
        p.fx.delay_time = 0.38f;
        p.fx.delay_feedback = 0.4f;
        p.fx.delay_mix = 0.25f;
        p.fx.delay_type = 2;
        p.fx.delay_high_cut = 4000.0f;
        p.fx.reverb_mix = 0.15f;
        t[27] = p;
    }
    // 28 Dub Skank
    {
        PresetSettings p = organ("008800000", "006600000", 8, 0, "1101", 0.6f, 0.5f);
        p.fx.delay_time = 0.375f;
        p.fx.delay_feedback = 0.55f;
        p.fx.delay_mix = 0.35f;
        p.fx.delay_type = 1;
        p.fx.delay_low_cut = 300.0f;
        p.fx.delay_high_cut = 3500.0f;
        p.fx.reverb_mix = 0.25f;
        p.fx.reverb_type = 1;
        p.fx.rotary_speed = 0;
        t[28] = p;
    }
    // 29 Cathedral Drone
    {
        PresetSettings p = organ("808000808", "808000000", 8, 8, "0101", 0.0f, 2.7f);
        p.fx.chorus_rate = 0.1f;
        p.fx.chorus_depth = 3.0f;
        p.fx.chorus_mix = 0.35f;
        p.fx.chorus_drift = 0.5f;
        p.fx.reverb_size = 0.95f;
        p.fx.reverb_damp = 0.3f;
        p.fx.reverb_width = 1.0f;
        p.fx.reverb_mix = 0.55f;
        p.fx.reverb_type = 1;
        p.fx.rotary_speed = 0;
        t[29] = p;
    }
    // 30 Frozen Hall
    {
        PresetSettings p = organ("006876540", "004540000", 8, 0, "0101", 0.0f, 8.1f);
        p.fx.chorus_depth = 5.0f;
        p.fx.chorus_mix = 0.45f;
        p.fx.chorus_voices = 3;
        p.fx.chorus_drift = 0.4f;
        p.fx.reverb_size = 1.0f;
        p.fx.reverb_damp = 0.25f;
        p.fx.reverb_width = 1.0f;
        p.fx.reverb_mix = 0.6f;
        p.fx.reverb_type = 1;
        t[30] = p;
    }
    // 31 Fuzz Lead
    {
        PresetSettings p = organ("888888000", "888000000", 8, 0, "0101", 0.75f, -4.5f);
        p.fx.dist_drive = 14.0f;
        p.fx.dist_tone = 0.55f;
        p.fx.dist_mix = 0.8f;
        p.fx.dist_shape = 1;
        p.fx.dist_presence = 4.0f;
        p.fx.dist_keep = 0.3f;
        p.fx.reverb_mix = 0.15f;
        p.fx.reverb_type = 2;
        p.fx.rotary_speed = 2;
        t[31] = p;
    }
    // 32 Fold Grit
    {
        PresetSettings p = organ("800000888", "006000000", 8, 0, "1001", 0.5f, -0.8f);
        p.fx.dist_drive = 6.0f;
        p.fx.dist_tone = 0.4f;
        p.fx.dist_mix = 0.5f;
        p.fx.dist_shape = 2;
        p.fx.dist_bias = 0.2f;
        p.fx.reverb_mix = 0.12f;
        t[32] = p;
    }
    // 33 AM Radio
    {
        PresetSettings p = organ("888600000", "808000000", 8, 0, "0101", 0.5f, 2.1f);
        p.fx.dist_drive = 3.0f;
        p.fx.dist_mix = 0.4f;
        p.fx.dist_bias = 0.3f;
        p.fx.reverb_mix = 0.0f;
        p.fx.fxfilter_mode = 2;
        p.fx.fxfilter_cutoff = 1200.0f;
        p.fx.fxfilter_res = 0.4f;
        p.fx.fxfilter_mix = 1.0f;
        p.fx.eq_low_cut = 400.0f;
        p.fx.eq_high_cut = 3500.0f;
        p.fx.eq_mix = 1.0f;
        t[33] = p;
    }
    // 34 Resonant Lead
    {
        PresetSettings p = organ("800000888", "006000000", 8, 0, "1101", 0.5f, -6.8f);
        p.fx.dist_drive = 3.0f;
        p.fx.dist_mix = 0.35f;
        p.fx.reverb_mix = 0.12f;
        p.fx.fxfilter_cutoff = 1800.0f;
        p.fx.fxfilter_res = 0.75f;
        p.fx.fxfilter_mix = 1.0f;
        p.fx.rotary_speed = 2;
        t[34] = p;
    }
    // 35 Underwater
    {
        PresetSettings p = organ("888000000", "808000000", 8, 0, "0101", 0.2f, 7.1f);
        p.fx.chorus_rate = 0.3f;
        p.fx.chorus_depth = 10.0f;
        p.fx.chorus_delay = 15.0f;
        p.fx.chorus_mix = 0.6f;
        p.fx.reverb_damp = 0.7f;
        p.fx.reverb_mix = 0.35f;
        p.fx.reverb_type = 1;
        p.fx.fxfilter_cutoff = 500.0f;
        p.fx.fxfilter_res = 0.6f;
        p.fx.fxfilter_mix = 1.0f;
        t[35] = p;
    }
    // 36 Bubble Echo
    {
        PresetSettings p = organ("000000880", "006000000", 8, 0, "1101", 0.3f, 0.6f);
        p.fx.delay_time = 0.25f;
        p.fx.delay_feedback = 0.5f;
        p.fx.delay_mix = 0.35f;
        p.fx.delay_type = 1;
        p.fx.reverb_mix = 0.3f;
        p.fx.reverb_type = 2;
        t[36] = p;
    }
    // 37 Glass Bells
    {
        PresetSettings p = organ("000008008", "004000000", 8, 0, "1101", 0.1f, 0.7f);
        p.fx.chorus_depth = 2.0f;
        p.fx.chorus_mix = 0.4f;
        p.fx.chorus_voices = 4;
        p.fx.reverb_size = 0.75f;
        p.fx.reverb_mix = 0.4f;
        p.fx.reverb_type = 2;
        t[37] = p;
    }
    // 38 Ensemble Strings
    {
        PresetSettings p = organ("004566543", "004454000", 8, 0, "0101", 0.0f, 10.4f);
        p.fx.chorus_rate = 0.7f;
        p.fx.chorus_depth = 6.0f;
        p.fx.chorus_mix = 0.55f;
        p.fx.chorus_voices = 4;
        p.fx.chorus_tone = 6000.0f;
        p.fx.chorus_drift = 0.3f;
        p.fx.reverb_mix = 0.35f;
        p.fx.reverb_type = 1;
        p.fx.rotary_mix = 0.5f;
        t[38] = p;
    }
    // 39 Chorus Combo
    {
        PresetSettings p = organ("008808000", "006600000", 8, 0, "0101", 0.35f, 3.2f);
        p.fx.chorus_rate = 0.5f;
        p.fx.chorus_mix = 0.5f;
        p.fx.reverb_mix = 0.15f;
        p.fx.rotary_speed = 0;
        p.fx.rotary_balance = 0.5f;
        t[39] = p;
    }
    // 40 Shoegaze Wall
    {
        PresetSettings p = organ("888888888", "888000000", 8, 6, "0101", 0.3f, 2.9f);
        p.fx.dist_drive = 5.0f;
        p.fx.dist_tone = 0.4f;
        p.fx.dist_mix = 0.5f;
        p.fx.delay_time = 0.45f;
        p.fx.delay_feedback = 0.45f;
        p.fx.delay_mix = 0.3f;
        p.fx.delay_type = 2;
        p.fx.delay_high_cut = 5000.0f;
        p.fx.reverb_size = 0.95f;
        p.fx.reverb_mix = 0.5f;
        p.fx.reverb_type = 1;
        p.fx.flanger_rate = 0.08f;
        p.fx.flanger_feedback = 0.4f;
        p.fx.flanger_mix = 0.35f;
        t[40] = p;
    }
    // 41 Close Mic
    {
        PresetSettings p = organ("888600000", "808000000", 8, 0, "0101", 0.6f, -5.1f);
        p.fx.reverb_mix = 0.08f;
        p.fx.rotary_speed = 2;
        p.fx.rotary_distance = 0.4f;
        p.fx.rotary_spread = 180.0f;
        p.fx.rotary_balance = 0.3f;
        t[41] = p;
    }
    // 42 Far Room
    {
        PresetSettings p = organ("888400000", "806000000", 8, 0, "0101", 0.5f, 0.5f);
        p.fx.reverb_size = 0.7f;
        p.fx.reverb_mix = 0.3f;
        p.fx.rotary_distance = 2.0f;
        p.fx.rotary_spread = 60.0f;
        t[42] = p;
    }
    // 43 Driven Bass
    {
        PresetSettings p = organ("880000000", "000000000", 8, 6, "1001", 0.7f, -3.8f);
        p.fx.dist_drive = 7.0f;
        p.fx.dist_mix = 0.7f;
        p.fx.dist_keep = 0.8f;
        p.fx.reverb_mix = 0.0f;
        p.fx.eq_low_gain = 3.0f;
        p.fx.eq_mix = 1.0f;
        p.fx.rotary_speed = 0;
        t[43] = p;
    }
    // 44 Synth Bass
    {
        PresetSettings p = organ("808000000", "000000000", 8, 4, "1101", 0.5f, -6.9f);
        p.fx.dist_drive = 3.0f;
        p.fx.dist_mix = 0.4f;
        p.fx.reverb_mix = 0.0f;
        p.fx.fxfilter_cutoff = 700.0f;
        p.fx.fxfilter_res = 0.55f;
        p.fx.fxfilter_mix = 1.0f;
        p.fx.rotary_speed = 0;
        t[44] = p;
    }
    // 45 Lo-fi Cassette
    {
        PresetSettings p = organ("888400000", "806000000", 8, 0, "0101", 0.5f, -0.5f);
        p.fx.dist_drive = 2.0f;
        p.fx.dist_mix = 0.3f;
        p.fx.dist_bias = 0.3f;
        p.fx.chorus_rate = 0.4f;
        p.fx.chorus_depth = 1.0f;
        p.fx.chorus_mix = 1.0f;
        p.fx.chorus_voices = 1;
        p.fx.chorus_drift = 0.8f;
        p.fx.reverb_mix = 0.12f;
        p.fx.eq_low_cut = 120.0f;
        p.fx.eq_high_cut = 6000.0f;
        p.fx.eq_mix = 1.0f;
        t[45] = p;
    }
    // 46 Ping-Pong Lead
    {
        PresetSettings p = organ("800000888", "006000000", 8, 0, "1001", 0.5f, 1.7f);
        p.fx.delay_feedback = 0.45f;
        p.fx.delay_mix = 0.3f;
        p.fx.delay_type = 1;
        p.fx.reverb_mix = 0.15f;
        p.fx.reverb_type = 2;
        p.fx.rotary_speed = 2;
        t[46] = p;
    }
    // 47 BBD Ballad
    {
        PresetSettings p = organ("008800000", "006300000", 8, 0, "0101", 0.25f, 7.1f);
        p.fx.delay_time = 0.45f;
        p.fx.delay_mix = 0.25f;
        p.fx.delay_type = 3;
        p.fx.reverb_mix = 0.3f;
        p.fx.reverb_type = 1;
        t[47] = p;
    }
    // 48 Ghost Rink
    {
        PresetSettings p = organ("808808008", "606606000", 8, 0, "0101", 0.2f, 4.2f);
        p.fx.chorus_mix = 0.4f;
        p.fx.chorus_voices = 3;
        p.fx.reverb_size = 0.9f;
        p.fx.reverb_mix = 0.5f;
        p.fx.reverb_type = 1;
        p.fx.flanger_rate = 0.15f;
        p.fx.flanger_feedback = -0.5f;
        p.fx.flanger_mix = 0.3f;
        p.fx.flanger_shape = 1;
        p.fx.rotary_speed = 2;
        t[48] = p;
    }
    // 49 Plate Gospel
    {
        PresetSettings p = organ("888800000", "808400000", 8, 0, "1010", 0.5f, -2.2f);
        p.fx.reverb_size = 0.7f;
        p.fx.reverb_mix = 0.35f;
        p.fx.reverb_type = 2;
        p.fx.rotary_speed = 2;
        t[49] = p;
    }
    // 50 Smoky Club
    {
        PresetSettings p = organ("838000000", "008800000", 8, 0, "1101", 0.4f, -2.7f);
        p.fx.dist_drive = 2.5f;
        p.fx.dist_mix = 0.3f;
        p.fx.reverb_size = 0.35f;
        p.fx.reverb_mix = 0.2f;
        p.fx.eq_mid_freq = 800.0f;
        p.fx.eq_mid_gain = -3.0f;
        p.fx.eq_high_cut = 9000.0f;
        p.fx.eq_mix = 1.0f;
        t[50] = p;
    }
    // 51 Industrial
    {
        PresetSettings p = organ("888888888", "888000000", 8, 0, "0101", 0.9f, -10.2f);
        p.fx.dist_drive = 20.0f;
        p.fx.dist_mix = 1.0f;
        p.fx.dist_shape = 1;
        p.fx.delay_time = 0.12f;
        p.fx.delay_feedback = 0.6f;
        p.fx.delay_mix = 0.25f;
        p.fx.delay_type = 1;
        p.fx.fxfilter_mode = 1;
        p.fx.fxfilter_cutoff = 300.0f;
        p.fx.fxfilter_res = 0.5f;
        p.fx.fxfilter_mix = 1.0f;
        p.fx.rotary_speed = 2;
        t[51] = p;
    }
    // 52 Silk Pad
    {
        PresetSettings p = organ("007700000", "005500000", 8, 0, "0101", 0.0f, 12.0f);
        p.fx.chorus_depth = 5.0f;
        p.fx.chorus_mix = 0.5f;
        p.fx.chorus_voices = 3;
        p.fx.chorus_drift = 0.3f;
        p.fx.reverb_size = 0.85f;
        p.fx.reverb_mix = 0.45f;
        p.fx.reverb_type = 1;
        p.fx.rotary_mix = 0.6f;
        t[52] = p;
    }
    // 53 Kosmische Drone
    {
        PresetSettings p = organ("800808000", "800800000", 8, 0, "0101", 0.0f, 9.7f);
        p.fx.delay_time = 0.7f;
        p.fx.delay_feedback = 0.75f;
        p.fx.delay_mix = 0.4f;
        p.fx.delay_type = 2;
        p.fx.delay_low_cut = 200.0f;
        p.fx.delay_high_cut = 3000.0f;
        p.fx.reverb_size = 0.95f;
        p.fx.reverb_mix = 0.5f;
        p.fx.reverb_type = 1;
        p.fx.flanger_rate = 0.05f;
        p.fx.flanger_depth = 4.0f;
        p.fx.flanger_mix = 0.4f;
        t[53] = p;
    }
    // 54 Vibrato Flute
    {
        PresetSettings p = organ("008004000", "004200000", 8, 0, "0101", 0.15f, 7.8f);
        p.fx.chorus_rate = 5.5f;
        p.fx.chorus_depth = 1.5f;
        p.fx.chorus_delay = 5.0f;
        p.fx.chorus_mix = 1.0f;
        p.fx.chorus_voices = 1;
        p.fx.reverb_mix = 0.2f;
        p.fx.rotary_speed = 0;
        t[54] = p;
    }
    return t;
}

constexpr std::array<PresetSettings, kFactoryPresetCount> kFactoryPresetSettings = make_factory_presets();

}  // namespace

PresetSettings factory_preset(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresetSettings.size() ? kFactoryPresetSettings[i] : kFactoryPresetSettings[0];
}

}  // namespace kestrune::presets
