// The organ parameters of the tree: names, ranges, defaults, smoothing and host flags.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/params/quorle_params.hpp"

namespace {

using bridge::params::BoolParam;
using bridge::params::FloatRange;
using bridge::params::IntParam;
using bridge::params::SmoothingStyle;
using namespace quorle::params;

// Checks each value against a literal instead of the factory preset table, so a change to the
// defaults has to be made here too.
TEST(QuorleParams, FreshTreeHoldsTheInitSound) {
    auto params = params_new();
    const int upper[] = {8, 8, 8, 0, 0, 0, 0, 0, 0};
    const int lower[] = {8, 3, 8, 0, 0, 0, 0, 0, 0};
    // One loop serves both manuals, whose drawbars are reached through differently named members,
    // `pos` and `lower`.
    for (std::size_t k = 0; k < kManualDrawbarCount; ++k) {
        EXPECT_EQ(params->upper_drawbars[k].pos.value(), upper[k]) << k;
        EXPECT_EQ(params->lower_drawbars[k].lower.value(), lower[k]) << k;
    }
    EXPECT_EQ(params->pedal_drawbars[0].pedal.value(), 8);
    EXPECT_EQ(params->pedal_drawbars[1].pedal.value(), 0);
    // Holds pointers to the live parameters, so that a failure can print the name of the switch
    // concerned.
    const struct {
        const BoolParam* param;
        bool value;
    } switches[] = {
        {&params->perc_on, false},    {&params->perc_third, true}, {&params->perc_soft, false},
        {&params->perc_fast, true},   {&params->vintage, true},    {&params->keycomp, true},
        {&params->pedal_hold, false},
    };
    for (const auto& s : switches) EXPECT_EQ(s.param->value(), s.value) << s.param->name();
    EXPECT_FLOAT_EQ(params->click.value(), 0.5f);
    EXPECT_FLOAT_EQ(params->tuning.value(), 440.0f);
    EXPECT_EQ(params->split.value(), 48);
    EXPECT_EQ(params->lsplit.value(), 36);
    EXPECT_EQ(params->lower_ch.value(), 2);
    EXPECT_EQ(params->pedal_ch.value(), 3);
    EXPECT_FLOAT_EQ(params->gain.value(), 1.0f);
    EXPECT_EQ(params->preset.value(), 0);
    // Asks for the text of the value 0 passed in, which the line above has shown to be the current
    // one.
    EXPECT_EQ(params->preset.plain_text(0), "Init");
    // Only Reverb and Rotary are on in "Init".
    EXPECT_TRUE(params->fx.reverb.on.value());
    EXPECT_TRUE(params->fx.rotary.on.value());
    EXPECT_FALSE(params->fx.dist.on.value());
}

TEST(QuorleParams, OrganParameterShapes) {
    auto params = params_new();
    const char* footages[] = {"16'", "5⅓'", "8'", "4'", "2⅔'", "2'", "1⅗'", "1⅓'", "1'"};
    for (std::size_t k = 0; k < kManualDrawbarCount; ++k) {
        EXPECT_EQ(params->upper_drawbars[k].pos.name(), std::string("Upper ") + footages[k]);
        EXPECT_EQ(params->lower_drawbars[k].lower.name(), std::string("Lower ") + footages[k]);
    }
    EXPECT_EQ(params->pedal_drawbars[0].pedal.name(), "Pedal 16'");
    EXPECT_EQ(params->pedal_drawbars[1].pedal.name(), "Pedal 8'");

    // The limits are inclusive. Preset ends at 54 because its 55 variants count from 0, so a sound
    // added to the list moves this limit, the size and the last index checked further down. The
    // two split points share their lowest note 36 but not their highest, 49 against 84.
    const struct {
        const IntParam* param;
        std::string_view name;
        int min, max;
    } ints[] = {
        {&params->upper_drawbars[4].pos, "Upper 2⅔'", 0, 8},
        {&params->pedal_drawbars[1].pedal, "Pedal 8'", 0, 8},
        {&params->split, "Split", 36, 49},
        {&params->lsplit, "Lower Split", 36, 84},
        {&params->lower_ch, "Lower Channel", 0, 16},
        {&params->pedal_ch, "Pedal Channel", 0, 16},
        {&params->preset, "Preset", 0, 54},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(c.param->name(), c.name);
        EXPECT_EQ(c.param->range().min, c.min) << c.name;
        EXPECT_EQ(c.param->range().max, c.max) << c.name;
    }

    EXPECT_EQ(params->click.name(), "Key Click");
    EXPECT_EQ(params->click.smoother().style, SmoothingStyle::Linear);
    EXPECT_FLOAT_EQ(params->click.smoother().time_ms, 20.0f);
    EXPECT_EQ(params->tuning.name(), "Tuning");
    // Tuning jumps to a new value at once, while click and gain glide, over 20 and 50 ms.
    EXPECT_EQ(params->tuning.smoother().style, SmoothingStyle::None);
    EXPECT_EQ(params->tuning.range().kind, FloatRange::Kind::Linear);
    EXPECT_FLOAT_EQ(params->tuning.range().min, 415.0f);
    EXPECT_FLOAT_EQ(params->tuning.range().max, 466.0f);
    EXPECT_EQ(params->gain.name(), "Gain");
    EXPECT_EQ(params->gain.smoother().style, SmoothingStyle::Logarithmic);
    EXPECT_FLOAT_EQ(params->gain.smoother().time_ms, 50.0f);
    // The expected factor is rounded to four places, hence the tolerance of 0.001 in place of
    // EXPECT_FLOAT_EQ.
    EXPECT_NEAR(params->gain.range().factor, 0.1666f, 1e-3f);
    EXPECT_EQ(params->pedal_hold.name(), "Pedal Holds Notes");
    EXPECT_EQ(params->perc_third.name(), "Percussion Third");
    EXPECT_EQ(params->keycomp.name(), "Key Compression");

    const auto& variants = params->preset.variants();
    // ASSERT, because index 54 is read below and a shorter list would be overrun.
    ASSERT_EQ(variants.size(), 55u);
    EXPECT_EQ(variants[0].name, "Init");
    EXPECT_EQ(variants[0].id, "init");
    EXPECT_EQ(variants[54].name, "Vibrato Flute");
    EXPECT_EQ(variants[54].id, "vibrato_flute");
}

// Goes over the complete parameter list and compares in both directions: a parameter that gains or
// loses a flag fails, and a new one that hosts may not automate has to be entered in the set by
// its id.
TEST(QuorleParams, HostFlags) {
    auto params = params_new();
    const std::set<std::string> non_automatable = {"preset", "split", "lsplit", "lower_ch", "pedal_ch"};
    for (const auto& e : params->list_parameters()) {
        // Adds the id to any failure message in this round of the loop, since the comparisons
        // alone would show just true and false.
        SCOPED_TRACE(e.id);
        const auto& flags = e.param.param->flags();
        // The effect slots' kinds and the x and y pads are recognised by the prefix of their id.
        // They are the only hidden parameters and are closed to automation as well.
        const bool slot_or_pad = e.id.starts_with("fx_kind_") || e.id.starts_with("fx_x_") || e.id.starts_with("fx_y_");
        EXPECT_EQ(flags.hidden, slot_or_pad);
        EXPECT_EQ(flags.non_automatable, slot_or_pad || non_automatable.contains(e.id));
    }
}

// Channel 0 stands for "Off", so the range 0 to 16 has 17 settings. The default of 5 matches
// neither channel parameter of the tree, which shows that the argument is used.
TEST(QuorleParams, ChannelParam) {
    const auto p = channel_param("Test Channel", 5);
    EXPECT_EQ(p.name(), "Test Channel");
    EXPECT_EQ(p.value(), 5);
    EXPECT_EQ(p.range().min, 0);
    EXPECT_EQ(p.range().max, 16);
    EXPECT_TRUE(p.flags().non_automatable);
    EXPECT_EQ(p.plain_text(0), "Off");
    EXPECT_EQ(p.plain_text(5), "Ch 5");
    EXPECT_EQ(channel_to_text(16), "Ch 16");
    // Note numbers follow the naming in which 60 is C4: 37 / 12 - 1 gives octave 2, and the
    // remainder 1 gives C#.
    EXPECT_EQ(lower_split_to_text(37), "C#2");
}

// The rotor angles are reached through a pointer, so two trees could end up sharing one channel.
// Writing to the first tree and reading the second rules that out, for the angles and for an
// ordinary parameter.
TEST(QuorleParams, TreesAreIndependent) {
    auto a = params_new();
    auto b = params_new();
    a->fx.rotor_angles->write(0, 0.5f);
    a->gain.set_plain(2.0f);
    EXPECT_EQ(b->fx.rotor_angles->read(0), 0.0f);
    EXPECT_FLOAT_EQ(b->gain.value(), 1.0f);
}

}  // namespace
