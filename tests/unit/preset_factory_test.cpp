// The 55 factory sounds: names and categories, the organ part and effect settings of sample
// sounds, and "Init" as the record of every parameter default.
#include <gtest/gtest.h>

#include <set>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/presets/factory_preset.hpp"

namespace {

using namespace kestrune::presets;
using kestrune::params::FxSettings;

// Compares the built-in sounds with literals written out here, taking each record by value from
// the factory lookup. Index 0 serves as the reference record, so a sound can be described as that
// record plus a few differences, and comparing whole structs then also catches a changed field
// that no line names. Organ parts are checked field by field against a compact table, while effect
// settings start from init_fx_settings() and are patched by one small function per sound. The
// tests share no mutable state, so their order does not matter; record() just turns a loop index
// into the enumerator of the same number.
PresetSettings record(std::size_t i) { return factory_preset(static_cast<FactoryPreset>(i)); }

TEST(FactoryPresets, EverySoundIsAPlausibleRecord) {
    // Holds views, not copies, so the id text has to stay alive for the whole loop.
    std::set<std::string_view> ids;
    for (std::size_t i = 0; i < kFactoryPresetCount; ++i) {
        const PresetSettings p = record(i);
        // Both switches are on in every factory sound, so a new sound that turns one off fails
        // here.
        EXPECT_TRUE(p.vintage && p.key_comp) << i;
        // Drawbar positions run from 0 to 8, the same digits a registration string uses.
        for (auto l : p.upper) EXPECT_LE(l, 8) << i;
        for (auto l : p.lower) EXPECT_LE(l, 8) << i;
        for (auto l : p.pedal) EXPECT_LE(l, 8) << i;
        EXPECT_GE(p.fx.chorus_voices, 1);
        EXPECT_LE(p.fx.chorus_voices, 4);
        // insert() reports false in second when the id is already present, so two sounds sharing
        // an id fail at the later index.
        EXPECT_TRUE(ids.insert(factory_preset_id(static_cast<FactoryPreset>(i))).second) << i;
        // Index 0 is skipped because it would be compared with itself; a later sound that merely
        // repeats the defaults fails.
        if (i > 0) {
            EXPECT_NE(p, record(0)) << kFactoryPresets[i].name;
        }
    }
    // Percussion and Vocal have no sound.
    for (const auto& info : kFactoryPresets) {
        EXPECT_NE(info.category, PresetCategory::Percussion);
        EXPECT_NE(info.category, PresetCategory::Vocal);
    }
    // Any other index gives "Init".
    EXPECT_EQ(factory_preset(static_cast<FactoryPreset>(kNoFactoryPreset)), record(0));
}

TEST(FactoryPresets, InitIsTheDefaults) {
    const PresetSettings p = record(0);
    // Registrations are nine digits, one per drawbar in order, so "888000000" means the first
    // three at 8 and the other six at 0.
    EXPECT_EQ(p.upper, parse_registration("888000000"));
    EXPECT_EQ(p.lower, parse_registration("838000000"));
    EXPECT_EQ(p.pedal, (std::array<std::uint8_t, 2>{8, 0}));
    EXPECT_FALSE(p.perc_on);
    // The percussion sub-settings have defaults of their own even though percussion is off, so
    // they are pinned separately from perc_on.
    EXPECT_TRUE(p.perc_third);
    EXPECT_FALSE(p.perc_soft);
    EXPECT_TRUE(p.perc_fast);
    // Exact float comparison works because the record is expected to hold the very same float
    // constant, with no arithmetic in between.
    EXPECT_EQ(p.click, 0.5f);
    EXPECT_EQ(p.gain_db, 0.0f);
    EXPECT_EQ(p.fx, kestrune::params::init_fx_settings());
}

TEST(FactoryPresets, SoulJazzDiffersFromInitOnlyInPercussionClickAndGain) {
    // A mutable copy, because the known differences are undone below before the final comparison.
    PresetSettings p = record(static_cast<std::size_t>(FactoryPreset::SoulJazz));
    EXPECT_TRUE(p.perc_on && p.perc_third && !p.perc_soft && p.perc_fast);
    EXPECT_EQ(p.click, 0.45f);
    EXPECT_EQ(p.gain_db, -4.7f);
    // Put the three differing fields back to the reference values. The other percussion switches
    // checked above already match them, so they need no reset.
    p.perc_on = false;
    p.click = 0.5f;
    p.gain_db = 0.0f;
    // Whole-record equality now proves that no further field differs, including the registrations
    // and the effects.
    EXPECT_EQ(p, record(0));
}

// One expected organ part. The strings keep a row short: upper and lower are nine-digit
// registrations, and perc packs four switches as '0' or '1'.
struct OrganRow {
    FactoryPreset preset;
    std::string_view upper, lower;
    std::uint8_t pedal16, pedal8;
    // Character order is on, third, soft, fast. "1010" therefore means on, not third, soft, not
    // fast.
    std::string_view perc;
    float click, gain_db;
};

TEST(FactoryPresets, OrganPartsOfSampleSounds) {
    using F = FactoryPreset;
    // Rows are positional, so a new field in OrganRow must be added at the same place in each row.
    const OrganRow rows[] = {
        {F::FullOrgan, "888888888", "888000000", 8, 6, "0101", 0.5f, -7.2f},
        {F::Gospel, "888800000", "808400000", 8, 0, "1010", 0.5f, -3.5f},
        {F::Flutes, "005300000", "004200000", 6, 0, "0101", 0.2f, 12.0f},
        {F::Church, "848000000", "636000000", 8, 5, "0101", 0.2f, 3.4f},
        {F::OrganBass, "860000000", "000000000", 8, 4, "1001", 0.65f, -0.8f},
        {F::Hymn, "668644220", "646400000", 8, 6, "0101", 0.15f, 4.5f},
        {F::CathedralDrone, "808000808", "808000000", 8, 8, "0101", 0.0f, 2.7f},
        {F::Industrial, "888888888", "888000000", 8, 0, "0101", 0.9f, -10.2f},
        {F::VibratoFlute, "008004000", "004200000", 8, 0, "0101", 0.15f, 7.8f},
    };
    for (const OrganRow& r : rows) {
        const PresetSettings p = factory_preset(r.preset);
        // Appended to each check, since a failure inside the loop would otherwise not tell which
        // sound it belongs to.
        const auto name = factory_preset_name(r.preset);
        EXPECT_EQ(p.upper, parse_registration(r.upper)) << name;
        EXPECT_EQ(p.lower, parse_registration(r.lower)) << name;
        // The 16 entry comes first in the record's pedal pair; swapping the two would fail for
        // rows such as Church, with 8 and 5.
        EXPECT_EQ(p.pedal, (std::array<std::uint8_t, 2>{r.pedal16, r.pedal8})) << name;
        // A character other than '1' counts as off, and each perc string must have at least four
        // characters for the indexing below.
        EXPECT_EQ(p.perc_on, r.perc[0] == '1') << name;
        EXPECT_EQ(p.perc_third, r.perc[1] == '1') << name;
        EXPECT_EQ(p.perc_soft, r.perc[2] == '1') << name;
        EXPECT_EQ(p.perc_fast, r.perc[3] == '1') << name;
        EXPECT_EQ(p.click, r.click) << name;
        EXPECT_EQ(p.gain_db, r.gain_db) << name;
    }
}

TEST(FactoryPresets, EffectSettingsOfSampleSounds) {
    // Each sound: Init plus exactly these changes.
    struct Row {
        FactoryPreset preset;
        // A plain function pointer is enough because the lambdas capture nothing; each one edits
        // the settings passed to it in place.
        void (*apply)(FxSettings&);
    };
    const Row rows[] = {
        {FactoryPreset::AmRadio,
         [](FxSettings& f) {
             f.dist_drive = 3.0f;
             f.dist_mix = 0.4f;
             f.dist_bias = 0.3f;
             f.reverb_mix = 0.0f;
             f.fxfilter_mode = 2;
             f.fxfilter_cutoff = 1200.0f;
             f.fxfilter_res = 0.4f;
             f.fxfilter_mix = 1.0f;
             f.eq_low_cut = 400.0f;
             f.eq_high_cut = 3500.0f;
             f.eq_mix = 1.0f;
         }},
        {FactoryPreset::DubSkank,
         [](FxSettings& f) {
             f.delay_time = 0.375f;
             f.delay_feedback = 0.55f;
             f.delay_mix = 0.35f;
             f.delay_type = 1;
             f.delay_low_cut = 300.0f;
             f.delay_high_cut = 3500.0f;
             f.reverb_mix = 0.25f;
             f.reverb_type = 1;
             f.rotary_speed = 0;
         }},
        {FactoryPreset::JetOrgan,
         [](FxSettings& f) {
             f.reverb_mix = 0.15f;
             f.flanger_rate = 0.12f;
             f.flanger_depth = 3.5f;
             f.flanger_delay = 2.0f;
             // Feedback is signed, so the minus sign is part of the expected sound.
             f.flanger_feedback = -0.8f;
             f.flanger_mix = 0.6f;
         }},
        {FactoryPreset::EnsembleStrings,
         [](FxSettings& f) {
             f.chorus_rate = 0.7f;
             f.chorus_depth = 6.0f;
             f.chorus_mix = 0.55f;
             // Four is the upper limit that the first test allows for the voice count.
             f.chorus_voices = 4;
             f.chorus_tone = 6000.0f;
             f.chorus_drift = 0.3f;
             f.reverb_mix = 0.35f;
             f.reverb_type = 1;
             f.rotary_mix = 0.5f;
         }},
        {FactoryPreset::FuzzLead,
         [](FxSettings& f) {
             f.dist_drive = 14.0f;
             f.dist_tone = 0.55f;
             f.dist_mix = 0.8f;
             f.dist_shape = 1;
             f.dist_presence = 4.0f;
             f.dist_keep = 0.3f;
             f.reverb_mix = 0.15f;
             f.reverb_type = 2;
             f.rotary_speed = 2;
         }},
        {FactoryPreset::GhostRink,
         [](FxSettings& f) {
             f.chorus_mix = 0.4f;
             f.chorus_voices = 3;
             f.reverb_size = 0.9f;
             f.reverb_mix = 0.5f;
             f.reverb_type = 1;
             f.flanger_rate = 0.15f;
             f.flanger_feedback = -0.5f;
             f.flanger_mix = 0.3f;
             f.flanger_shape = 1;
             f.rotary_speed = 2;
         }},
        {FactoryPreset::SmokyClub,
         [](FxSettings& f) {
             f.dist_drive = 2.5f;
             f.dist_mix = 0.3f;
             f.reverb_size = 0.35f;
             f.reverb_mix = 0.2f;
             f.eq_mid_freq = 800.0f;
             f.eq_mid_gain = -3.0f;
             f.eq_high_cut = 9000.0f;
             f.eq_mix = 1.0f;
         }},
        {FactoryPreset::Industrial,
         [](FxSettings& f) {
             f.dist_drive = 20.0f;
             f.dist_mix = 1.0f;
             f.dist_shape = 1;
             f.delay_time = 0.12f;
             f.delay_feedback = 0.6f;
             f.delay_mix = 0.25f;
             f.delay_type = 1;
             f.fxfilter_mode = 1;
             f.fxfilter_cutoff = 300.0f;
             f.fxfilter_res = 0.5f;
             f.fxfilter_mix = 1.0f;
             f.rotary_speed = 2;
         }},
        {FactoryPreset::SoulJazz, [](FxSettings&) {}},
        {FactoryPreset::MemphisSoul, [](FxSettings&) {}},
    };
    for (const Row& r : rows) {
        // Built afresh for each row, so changes made for one sound cannot leak into the next
        // expectation.
        FxSettings expected = kestrune::params::init_fx_settings();
        r.apply(expected);
        // The full struct is compared, so a listed change that is absent and an unlisted change
        // that is present both fail. Rows with an empty function demand exactly the default
        // effects.
        EXPECT_EQ(factory_preset(r.preset).fx, expected) << factory_preset_name(r.preset);
    }
}

}  // namespace
