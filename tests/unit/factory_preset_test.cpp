// Factory sounds: the names, ids and categories the "Preset" parameter and the preset browser
// use, and the "Init" record that supplies every parameter default.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kestrune/src/presets/factory_preset.hpp"
#include "src/params/quorle_params.hpp"

namespace {

using namespace kestrune::presets;

// Holds the factory sound table to values written out by hand, so that a changed name, id, order
// or setting fails a test. The tests share no mutable state and can run in any order: each looks a
// record up by casting a table index to FactoryPreset, or by naming a preset, and compares what
// comes back. Init serves as the baseline: one test pins its values, another matches it to freshly
// built parameters, and later ones measure other presets against it. The last test walks the whole
// table and checks limits instead of exact values.
struct ExpectedPreset {
    std::string_view name;
    std::string_view id;
    PresetCategory category;
};

// Written out by hand on purpose, not read from kFactoryPresets: the ids are what saved states
// store for the "Preset" parameter, and the order is its variants' order, so an edit of either
// in the table has to fail here rather than load a user's saved sound as another one.
constexpr ExpectedPreset kExpected[] = {
    {"Init", "init", PresetCategory::Init},
    {"Full Organ", "full", PresetCategory::Keys},
    {"Jazz", "jazz", PresetCategory::Keys},
    {"Blues", "blues", PresetCategory::Keys},
    {"Gospel", "gospel", PresetCategory::Keys},
    {"Rock", "rock", PresetCategory::Keys},
    {"Ballad", "ballad", PresetCategory::Keys},
    {"Flutes", "flutes", PresetCategory::Keys},
    {"Church", "church", PresetCategory::Keys},
    {"Bright Lead", "bright", PresetCategory::Lead},
    {"Soul Jazz", "soul_jazz", PresetCategory::Keys},
    {"Bebop", "bebop", PresetCategory::Keys},
    {"Memphis Soul", "memphis", PresetCategory::Keys},
    {"Shout", "shout", PresetCategory::Keys},
    {"Ballpark", "ballpark", PresetCategory::Keys},
    {"Chapel Pop", "chapel_pop", PresetCategory::Keys},
    {"Clarinet", "clarinet", PresetCategory::Keys},
    {"Brass", "brass", PresetCategory::Brass},
    {"Strings", "strings", PresetCategory::Strings},
    {"Lounge", "lounge", PresetCategory::Keys},
    {"Funk Comp", "funk", PresetCategory::Keys},
    {"Organ Bass", "organ_bass", PresetCategory::Bass},
    {"Ska", "ska", PresetCategory::Keys},
    {"Prog Rock", "prog", PresetCategory::Keys},
    {"Hymn", "hymn", PresetCategory::Keys},
    {"Jet Organ", "jet", PresetCategory::Fx},
    {"Psych Swirl", "psych", PresetCategory::Keys},
    {"Tape Echo Gospel", "tape_gospel", PresetCategory::Keys},
    {"Dub Skank", "dub", PresetCategory::Pluck},
    {"Cathedral Drone", "cathedral", PresetCategory::Drone},
    {"Frozen Hall", "frozen", PresetCategory::Pad},
    {"Fuzz Lead", "fuzz", PresetCategory::Lead},
    {"Fold Grit", "fold", PresetCategory::Fx},
    {"AM Radio", "radio", PresetCategory::Fx},
    {"Resonant Lead", "reso_lead", PresetCategory::Lead},
    {"Underwater", "underwater", PresetCategory::Fx},
    {"Bubble Echo", "bubble", PresetCategory::Bell},
    {"Glass Bells", "glass", PresetCategory::Bell},
    {"Ensemble Strings", "ensemble", PresetCategory::Strings},
    {"Chorus Combo", "chorus_combo", PresetCategory::Keys},
    {"Shoegaze Wall", "shoegaze", PresetCategory::Pad},
    {"Close Mic", "close_mic", PresetCategory::Keys},
    {"Far Room", "far_room", PresetCategory::Keys},
    {"Driven Bass", "driven_bass", PresetCategory::Bass},
    {"Synth Bass", "synth_bass", PresetCategory::Bass},
    {"Lo-fi Cassette", "cassette", PresetCategory::Keys},
    {"Ping-Pong Lead", "pingpong", PresetCategory::Lead},
    {"BBD Ballad", "bbd_ballad", PresetCategory::Keys},
    {"Ghost Rink", "ghost_rink", PresetCategory::Keys},
    {"Plate Gospel", "plate_gospel", PresetCategory::Keys},
    {"Smoky Club", "smoky", PresetCategory::Keys},
    {"Industrial", "industrial", PresetCategory::Fx},
    {"Silk Pad", "silk", PresetCategory::Pad},
    {"Kosmische Drone", "kosmische", PresetCategory::Drone},
    {"Vibrato Flute", "vibrato_flute", PresetCategory::Lead},
};

TEST(FactoryPreset, NamesIdsAndCategories) {
    // Has to be an ASSERT: the loop below indexes kExpected up to kFactoryPresetCount, so a table
    // with more entries than the list would read past its end.
    ASSERT_EQ(std::size(kExpected), kestrune::presets::kFactoryPresetCount);
    std::set<std::string_view> names, ids;
    for (std::size_t i = 0; i < kestrune::presets::kFactoryPresetCount; ++i) {
        // A preset's enum value is its position in the table, so row i of kExpected describes
        // preset i. Swapping two rows in the table alone fails at both positions.
        const auto p = static_cast<FactoryPreset>(i);
        SCOPED_TRACE(std::string(kExpected[i].name));
        EXPECT_EQ(factory_preset_name(p), kExpected[i].name);
        EXPECT_EQ(factory_preset_id(p), kExpected[i].id);
        EXPECT_EQ(factory_preset_category(p), kExpected[i].category);
        // The sets drop duplicates, so their sizes reveal a repeated name or id after the loop.
        // With 55 presets, two sharing an id would leave 54 entries.
        names.insert(factory_preset_name(p));
        ids.insert(factory_preset_id(p));
    }
    EXPECT_EQ(names.size(), kestrune::presets::kFactoryPresetCount);
    EXPECT_EQ(ids.size(), kestrune::presets::kFactoryPresetCount);
    // The marker for "no factory sound" is cast to the enum on purpose: the name lookup has to
    // cope with a value that has no row.
    EXPECT_EQ(factory_preset_name(static_cast<FactoryPreset>(kNoFactoryPreset)), "");
}

TEST(FactoryPreset, CategoryNamesAndUse) {
    // In the order of PresetCategory's values, because the loop below uses one index for the enum,
    // this list and the tally.
    const char* names[] = {"Init",    "Bass",  "Lead",  "Keys", "Pluck", "Bell", "Percussion",
                           "Strings", "Brass", "Vocal", "Pad",  "Drone", "FX"};
    ASSERT_EQ(std::size(names), kPresetCategoryCount);
    int used[kPresetCategoryCount] = {};
    // Tallies presets per category, using the category's value as the index into used.
    for (const auto& p : kFactoryPresets) ++used[static_cast<std::size_t>(p.category)];
    for (std::size_t c = 0; c < kPresetCategoryCount; ++c) {
        // The positions matter for the branch below: counting from 0, Percussion is 6 and Vocal is
        // 9. A category inserted before either one moves them, and both numbers then have to
        // follow.
        EXPECT_EQ(preset_category_name(static_cast<PresetCategory>(c)), names[c]);
        // Percussion and Vocal have no factory sound; Init has exactly one.
        if (c == 6 || c == 9) {
            EXPECT_EQ(used[c], 0) << names[c];
        } else {
            EXPECT_GT(used[c], 0) << names[c];
        }
    }
    // The loop only asks for more than zero, so Init's exact count needs its own check.
    EXPECT_EQ(used[0], 1);
}

TEST(FactoryPreset, ParseRegistration) {
    // One digit gives one level, in string order. The parentheses around the expected value are
    // needed because the preprocessor would otherwise split the braced list at its commas into
    // extra macro arguments.
    EXPECT_EQ(parse_registration("888000000"), (Registration{8, 8, 8, 0, 0, 0, 0, 0, 0}));
    // Leading zeros count as levels: the first non-zero digit, 4, has to land at index 2.
    EXPECT_EQ(parse_registration("004566543"), (Registration{0, 0, 4, 5, 6, 6, 5, 4, 3}));
    // Proves that the parser works in constant expressions; if it stops doing so, the build fails
    // and not just this test.
    static_assert(parse_registration("123456780")[8] == 0);
}

// Literal values on purpose. The comparison with the parameter defaults in the next test would
// still pass if both sides changed together, so this one fixes what the values are.
TEST(FactoryPreset, InitRecord) {
    const PresetSettings init = factory_preset(FactoryPreset::Init);
    EXPECT_EQ(init.upper, parse_registration("888000000"));
    EXPECT_EQ(init.lower, parse_registration("838000000"));
    EXPECT_EQ(init.pedal, (std::array<std::uint8_t, 2>{8, 0}));
    EXPECT_FALSE(init.perc_on);
    EXPECT_TRUE(init.perc_third);
    EXPECT_FALSE(init.perc_soft);
    EXPECT_TRUE(init.perc_fast);
    EXPECT_FLOAT_EQ(init.click, 0.5f);
    EXPECT_TRUE(init.vintage);
    EXPECT_TRUE(init.key_comp);
    EXPECT_FLOAT_EQ(init.gain_db, 0.0f);
    // Compares the whole effect part at once; the literals after it pin a few values that this
    // equality would let drift if both sources moved.
    EXPECT_EQ(init.fx, kestrune::params::init_fx_settings());
    EXPECT_FLOAT_EQ(init.fx.reverb_mix, 0.1f);
    EXPECT_FLOAT_EQ(init.fx.rotary_mix, 1.0f);
    EXPECT_EQ(init.fx.rotary_speed, 1);
    EXPECT_FLOAT_EQ(init.fx.chorus_tone, 20000.0f);
}

// A newly built parameter set and the Init record have to describe the same sound, so a default
// edited in one place must be edited in the other.
TEST(FactoryPreset, InitRecordEqualsTheParameterDefaults) {
    auto params = quorle::params::params_new();
    const PresetSettings init = factory_preset(FactoryPreset::Init);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(params->upper_drawbars[k].pos.value(), init.upper[k]) << k;
        EXPECT_EQ(params->lower_drawbars[k].lower.value(), init.lower[k]) << k;
    }
    EXPECT_EQ(params->pedal_drawbars[0].pedal.value(), init.pedal[0]);
    EXPECT_EQ(params->pedal_drawbars[1].pedal.value(), init.pedal[1]);
    EXPECT_EQ(params->perc_on.value(), init.perc_on);
    EXPECT_EQ(params->perc_third.value(), init.perc_third);
    EXPECT_EQ(params->perc_soft.value(), init.perc_soft);
    EXPECT_EQ(params->perc_fast.value(), init.perc_fast);
    EXPECT_FLOAT_EQ(params->click.value(), init.click);
    EXPECT_EQ(params->vintage.value(), init.vintage);
    EXPECT_EQ(params->keycomp.value(), init.key_comp);
    // One field stands for each of the eight effects, which shows that each section takes its
    // default from the matching part of the record.
    const auto& fx = params->fx;
    EXPECT_FLOAT_EQ(fx.dist.drive.value(), init.fx.dist_drive);
    EXPECT_FLOAT_EQ(fx.chorus.rate.value(), init.fx.chorus_rate);
    EXPECT_FLOAT_EQ(fx.delay.time.value(), init.fx.delay_time);
    EXPECT_FLOAT_EQ(fx.reverb.mix.value(), init.fx.reverb_mix);
    EXPECT_FLOAT_EQ(fx.flanger.phase.value(), init.fx.flanger_phase);
    EXPECT_FLOAT_EQ(fx.filter.cutoff.value(), init.fx.fxfilter_cutoff);
    EXPECT_FLOAT_EQ(fx.eq.hfreq.value(), init.fx.eq_high_freq);
    EXPECT_FLOAT_EQ(fx.rotary.spread.value(), init.fx.rotary_spread);
}

TEST(FactoryPreset, SoulJazzDiffersFromInitOnlyInItsOrganPart) {
    // Starts from a full copy of Init, so the final equality also covers the drawbars and effects:
    // a stray change in any compared field fails. Of the values set below, only perc_on, click
    // (0.5 to 0.45) and gain_db (0 to -4.7) differ from Init; the other three repeat it.
    PresetSettings expected = factory_preset(FactoryPreset::Init);
    expected.perc_on = true;
    expected.perc_third = true;
    expected.perc_soft = false;
    expected.perc_fast = true;
    expected.click = 0.45f;
    expected.gain_db = -4.7f;
    EXPECT_EQ(factory_preset(FactoryPreset::SoulJazz), expected);
}

TEST(FactoryPreset, RecordsCarryTheirOwnSettings) {
    const auto init_fx = kestrune::params::init_fx_settings();

    const PresetSettings jet = factory_preset(FactoryPreset::JetOrgan);
    EXPECT_EQ(jet.upper, parse_registration("888808008"));
    EXPECT_FLOAT_EQ(jet.gain_db, -2.9f);
    EXPECT_FLOAT_EQ(jet.fx.flanger_feedback, -0.8f);
    EXPECT_FLOAT_EQ(jet.fx.flanger_mix, 0.6f);
    EXPECT_FLOAT_EQ(jet.fx.flanger_delay, 2.0f);
    // The record changes the flanger but leaves distortion alone, so this field must still hold
    // Init's value.
    EXPECT_FLOAT_EQ(jet.fx.dist_mix, init_fx.dist_mix);

    const PresetSettings radio = factory_preset(FactoryPreset::AmRadio);
    EXPECT_EQ(radio.fx.fxfilter_mode, 2);  // Bandpass
    EXPECT_FLOAT_EQ(radio.fx.eq_low_cut, 400.0f);
    // Init has 0.1 here, so zero shows that a record can switch an inherited effect amount off.
    EXPECT_FLOAT_EQ(radio.fx.reverb_mix, 0.0f);

    const PresetSettings industrial = factory_preset(FactoryPreset::Industrial);
    EXPECT_EQ(industrial.fx.dist_shape, 1);     // Hard
    EXPECT_EQ(industrial.fx.delay_type, 1);     // Ping-Pong
    EXPECT_EQ(industrial.fx.fxfilter_mode, 1);  // Highpass
    EXPECT_FLOAT_EQ(industrial.click, 0.9f);
    EXPECT_FLOAT_EQ(industrial.gain_db, -10.2f);

    const PresetSettings flute = factory_preset(FactoryPreset::VibratoFlute);
    EXPECT_EQ(flute.lower, parse_registration("004200000"));
    EXPECT_EQ(flute.fx.chorus_voices, 1);
    EXPECT_FLOAT_EQ(flute.fx.chorus_rate, 5.5f);
    EXPECT_EQ(flute.fx.rotary_speed, 0);  // Stop

    const PresetSettings bass = factory_preset(FactoryPreset::OrganBass);
    EXPECT_EQ(bass.pedal, (std::array<std::uint8_t, 2>{8, 4}));
    EXPECT_EQ(bass.lower, parse_registration("000000000"));
    EXPECT_TRUE(bass.perc_on);
    // Init has this flag true, so false can only come from the preset's own record.
    EXPECT_FALSE(bass.perc_third);

    // Not a factory sound: the lookup stays total.
    EXPECT_EQ(factory_preset(static_cast<FactoryPreset>(kNoFactoryPreset)), factory_preset(FactoryPreset::Init));
}

TEST(FactoryPreset, EveryRecordIsWithinRange) {
    for (std::size_t i = 0; i < kestrune::presets::kFactoryPresetCount; ++i) {
        const PresetSettings p = factory_preset(static_cast<FactoryPreset>(i));
        SCOPED_TRACE(std::string(kFactoryPresets[i].name));
        for (auto level : p.upper) EXPECT_LE(level, 8);
        for (auto level : p.lower) EXPECT_LE(level, 8);
        // Drawbar levels run from 0 to 8. The pedal levels are unsigned bytes, so only the upper
        // end needs a check.
        for (auto level : p.pedal) EXPECT_LE(level, 8);
        EXPECT_GE(p.click, 0.0f);
        EXPECT_LE(p.click, 1.0f);
        // Not range checks: every factory sound has to keep both of these switched on, so a preset
        // that turns one off fails here.
        EXPECT_TRUE(p.vintage);
        EXPECT_TRUE(p.key_comp);
        // These fields select a choice by index, so the limit is the number of choices: a limit of
        // 4 allows 0 to 3.
        EXPECT_LT(p.fx.fxfilter_mode, 4);
        EXPECT_LT(p.fx.delay_type, 4);
        EXPECT_LT(p.fx.dist_shape, 3);
        EXPECT_LT(p.fx.reverb_type, 3);
        EXPECT_LT(p.fx.rotary_speed, 3);
        EXPECT_LT(p.fx.chorus_shape, 2);
        EXPECT_LT(p.fx.flanger_shape, 2);
        // A count and not an index, so zero is excluded and 4 is allowed.
        EXPECT_GE(p.fx.chorus_voices, 1);
        EXPECT_LE(p.fx.chorus_voices, 4);
        // Index 0 is Init itself. Any other record equal to Init fails, which also catches a
        // preset for which the lookup fell back to Init, as it does for the "no factory sound"
        // marker.
        if (i != 0) {
            EXPECT_NE(p, factory_preset(FactoryPreset::Init));
        }
    }
}

}  // namespace
