// Modulation slots, their source / via / destination tables, the application of a modulation
// offset along a destination's own curve, and the output gain parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kestrune/src/params/matrix.hpp"

namespace {

using bridge::params::FloatRange;
using bridge::params::SmoothingStyle;
using namespace kestrune::params;

// The table lists the sources in enum order, because slots store a source as its integer position.
// Names, ids and polarity are compared with the code's own lists entry by entry, so inserting a
// source in the middle fails here and would also change what a stored number means.
TEST(ModMatrix, SourceTable) {
    const struct {
        ModSource source;
        std::string_view name;
        std::string_view id;
        bool bipolar;
    } cases[] = {
        {ModSource::Env1, "Env 1", "env1", false},
        {ModSource::Env2, "Env 2", "env2", false},
        {ModSource::Lfo1, "LFO 1", "lfo1", true},
        {ModSource::Lfo2, "LFO 2", "lfo2", true},
        {ModSource::Velocity, "Velocity", "vel", false},
        {ModSource::KeyTrack, "Key track", "key", true},
        {ModSource::ModWheel, "Mod wheel", "mw", false},
        {ModSource::PitchBend, "Pitch bend", "bend", true},
        {ModSource::Aftertouch, "Aftertouch", "at", false},
        {ModSource::Random, "Random", "rnd", true},
        {ModSource::Breath, "Breath", "breath", false},
        {ModSource::Pedal, "Pedal", "ped", false},
        {ModSource::PedalLatch, "Pedal latch", "ped_l", false},
    };
    // The lengths must agree before the loop indexes the lists. ASSERT ends the test on a
    // mismatch, where EXPECT would go on and read past the end of a shorter list.
    ASSERT_EQ(std::size(cases), kModSourceCount);
    const auto sources = mod_source_variants();
    const auto vias = mod_via_variants();
    ASSERT_EQ(sources.size(), kModSourceCount);
    ASSERT_EQ(vias.size(), kModViaCount);
    // Via 0 means no via and shows as a dash. It shifts the real entries up by one, so 13 sources
    // give 14 vias.
    EXPECT_EQ(vias[0].name, "\u2014");
    EXPECT_EQ(vias[0].id, "none");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Ties the enum value to the table position: ModWheel must be 6, the number that the first
        // slot's default uses further down.
        EXPECT_EQ(static_cast<std::size_t>(c.source), i);
        EXPECT_EQ(mod_source_name(c.source), c.name);
        EXPECT_EQ(mod_source_is_bipolar(c.source), c.bipolar) << c.name;
        EXPECT_EQ(sources[i].name, c.name);
        EXPECT_EQ(sources[i].id, c.id);
        // Via i + 1 is source i.
        EXPECT_EQ(vias[i + 1].name, c.name);
        EXPECT_EQ(vias[i + 1].id, c.id);
    }
}

// Destinations carry two texts: the variant name, such as "FxRotarySpeed", and the display name,
// such as "Rotary Speed". The spot checks pin both, with the id, at fixed indices, since a slot
// stores the index.
TEST(ModMatrix, DestinationTableNamesTheModulatedParameters) {
    const auto variants = mod_destination_variants();
    ASSERT_EQ(variants.size(), kModDestinationCount);
    const struct {
        std::size_t index;
        std::string_view host_name, id, display;
    } spots[] = {
        {0, "None", "none", "Off"},
        {1, "FxRotarySpeed", "fx_rotary_speed", "Rotary Speed"},
        {2, "FxRotaryBrake", "fx_rotary_brake", "Rotary Brake"},
        {3, "FxFilterCutoff", "fx_filter_cutoff", "Filter Cutoff"},
        {14, "FxFlangerFeedback", "fx_flanger_feedback", "Flanger Feedback"},
        {16, "FxDelayTime", "fx_delay_time", "Delay Time"},
        {25, "FxEqHighGain", "fx_eq_high_gain", "EQ High Gain"},
    };
    for (const auto& s : spots) {
        EXPECT_EQ(variants[s.index].name, s.host_name);
        EXPECT_EQ(variants[s.index].id, s.id);
        EXPECT_EQ(mod_destination_name(static_cast<ModDestination>(s.index)), s.display);
    }

    // Every float destination's display text is the display name of the parameter it moves.
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    // Destinations before kFirstFloatDestination have no float parameter here, so the parameter
    // index is the destination minus that offset. Filter Cutoff, destination 3, becomes index 0,
    // and the last destination, 25, becomes 22.
    for (std::size_t d = kFirstFloatDestination; d < kModDestinationCount; ++d) {
        const auto* p = mod_destination_param(*fx, static_cast<std::uint8_t>(d - kFirstFloatDestination));
        // ASSERT stops before the null pointer would be dereferenced on the next line.
        ASSERT_NE(p, nullptr) << d;
        EXPECT_EQ(p->name(), mod_destination_name(static_cast<ModDestination>(d)));
    }
    // Index 23 is the first past the 23 float destinations. 255 is the top of the 8-bit range, and
    // also what Rotary Brake would wrap to as 2 - 3, so both must give null.
    EXPECT_EQ(mod_destination_param(*fx, 23), nullptr);
    EXPECT_EQ(mod_destination_param(*fx, 255), nullptr);
}

TEST(ModMatrix, SlotParametersAndDefaults) {
    ModMatrixParams matrix;
    const struct {
        int source, destination;
    } defaults[] = {{6, 1}, {12, 1}};  // mod wheel and pedal latch, both to Rotary Speed
    // The slot index also selects the entry in defaults, which has two rows, so a third slot needs
    // a third row.
    for (std::size_t k = 0; k < kModSlotCount; ++k) {
        SCOPED_TRACE(k);
        const auto& slot = matrix.slots[k];
        // Slot names count from 1 while the array counts from 0.
        const std::string n = std::to_string(k + 1);
        EXPECT_EQ(slot.src.name(), "Mod " + n + " Src");
        EXPECT_EQ(slot.dst.name(), "Mod " + n + " Dst");
        EXPECT_EQ(slot.amt.name(), "Mod " + n + " Amt");
        EXPECT_EQ(slot.via.name(), "Mod " + n + " Via");
        EXPECT_EQ(slot.flip.name(), "Mod " + n + " Flip");
        EXPECT_EQ(slot.byp.name(), "Mod " + n + " Bypass");
        EXPECT_EQ(slot.src.value(), defaults[k].source);
        EXPECT_EQ(slot.dst.value(), defaults[k].destination);
        EXPECT_FLOAT_EQ(slot.amt.value(), 1.0f);
        EXPECT_EQ(slot.via.value(), 0);
        EXPECT_FALSE(slot.flip.value());
        EXPECT_FALSE(slot.byp.value());
        // Each maximum is the last index of its table: 13 sources end at 12, 26 destinations at 25
        // and 14 vias at 13. Growing a table has to move its range too.
        EXPECT_EQ(slot.src.range().max, 12);
        EXPECT_EQ(slot.dst.range().max, 25);
        EXPECT_EQ(slot.via.range().max, 13);
        EXPECT_FLOAT_EQ(slot.amt.range().min, -1.0f);
        EXPECT_FLOAT_EQ(slot.amt.range().max, 1.0f);
        EXPECT_EQ(slot.amt.smoother().style, SmoothingStyle::Linear);
        EXPECT_FLOAT_EQ(slot.amt.smoother().time_ms, 20.0f);
        EXPECT_EQ(slot.amt.unit(), "");
        // A small negative amount rounds to zero and must print without a minus sign, so "0.00"
        // and not "-0.00".
        EXPECT_EQ(slot.amt.plain_text(-0.001f), "0.00");
        EXPECT_EQ(slot.via.plain_text(0), "\u2014");
        EXPECT_EQ(slot.via.plain_text(1), "Env 1");
        // The parameter text comes from the variant name, hence "None" here, while
        // mod_destination_name gives "Off" for the same destination.
        EXPECT_EQ(slot.dst.plain_text(0), "None");
        EXPECT_EQ(slot.dst.plain_text(1), "FxRotarySpeed");
    }

    // The first argument is the number used in the names, not an array index. The enums land in
    // the integer parameters as their positions: Lfo2 is 3 and FxDelayMix is 18.
    const auto custom = mod_slot_params_new(7, ModSource::Lfo2, ModDestination::FxDelayMix, -0.25f);
    EXPECT_EQ(custom.src.name(), "Mod 7 Src");
    EXPECT_EQ(custom.src.value(), 3);
    EXPECT_EQ(custom.dst.value(), 18);
    EXPECT_FLOAT_EQ(custom.amt.value(), -0.25f);
}

TEST(ModMatrix, ModulatedValueMovesAlongTheParameterCurve) {
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);

    // Filter cutoff: 2000 Hz sits at ((1980 / 19980) ^ 0.25) on the knob.
    const double n0 = std::pow(1980.0 / 19980.0, 0.25);
    // The offset is added on the knob, not in Hz: 0.561 + 0.25 = 0.811, its fourth power is
    // 0.4327, and 20 + 0.4327 * 19980 is about 8666 Hz. A quarter of the Hz span added directly
    // would give 6995 Hz.
    const double expected = 20.0 + std::pow(n0 + 0.25, 4.0) * 19980.0;
    EXPECT_NEAR(modulated_plain_value(*fx, 0, 2000.0f, 0.25f), expected, 0.05);
    EXPECT_NEAR(expected, 8666.0, 1.0);

    for (std::uint8_t i = 0; i < kFloatDestinationCount; ++i) {
        SCOPED_TRACE(static_cast<int>(i));
        const FloatRange& r = mod_destination_param(*fx, i)->range();
        const float mid = r.unnormalize(0.5f);
        // The parameters differ widely in span, so the tolerance is a fixed fraction of each range
        // rather than one absolute number.
        const float tol = (r.max - r.min) * 1e-5f;
        // A zero offset still has to survive the trip to the knob position and back, which may
        // cost some rounding.
        EXPECT_NEAR(modulated_plain_value(*fx, i, mid, 0.0f), mid, tol);
        EXPECT_NEAR(modulated_plain_value(*fx, i, r.max + 100.0f, 0.0f), r.max, tol);  // clamped
        EXPECT_NEAR(modulated_plain_value(*fx, i, r.min - 100.0f, 0.0f), r.min, tol);
        // The knob spans 0 to 1, so an offset of 1 or -1 reaches the end of the range from any
        // start, and 5 stops at the same end.
        for (float start : {r.min, mid, r.max}) {
            EXPECT_FLOAT_EQ(modulated_plain_value(*fx, i, start, 1.0f), r.max);
            EXPECT_FLOAT_EQ(modulated_plain_value(*fx, i, start, -1.0f), r.min);
            EXPECT_FLOAT_EQ(modulated_plain_value(*fx, i, start, 5.0f), r.max);
        }
        // A non-finite offset never moves (or poisons) the value.
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            // Infinity is treated like NaN, as no offset. It does not saturate to the maximum the
            // way the finite 5 above does.
            const float v = modulated_plain_value(*fx, i, mid, bad);
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_NEAR(v, mid, tol);
        }
    }
    // Outside the float destinations the value is left alone.
    EXPECT_EQ(modulated_plain_value(*fx, 23, 123.0f, 0.5f), 123.0f);
}

TEST(ModMatrix, OutputGainRangeCentresOnTheHalfwayDecibelValue) {
    // Arguments are the default and the maximum in dB, while the parameter holds linear gain: 0 dB
    // becomes 1.0 and 12 dB becomes 10^(12/20) = 3.981. The minimum 0.001 is -60 dB.
    const auto gain = output_gain_param(0.0f, 12.0f);
    EXPECT_EQ(gain.name(), "Gain");
    EXPECT_EQ(gain.unit(), " dB");
    EXPECT_FLOAT_EQ(gain.value(), 1.0f);
    EXPECT_EQ(gain.range().kind, FloatRange::Kind::Skewed);
    EXPECT_FLOAT_EQ(gain.range().min, 0.001f);
    EXPECT_NEAR(gain.range().max, 3.98107f, 1e-4f);
    // The factor is the exponent that puts -24 dB, midway between -60 and 12, at knob position
    // 0.5: ln 0.5 / ln((0.0631 - 0.001) / 3.980) is about 0.1666.
    EXPECT_NEAR(gain.range().factor, 0.1666f, 1e-3f);
    EXPECT_NEAR(gain.range().normalize(std::pow(10.0f, -24.0f / 20.0f)), 0.5f, 1e-5f);
    EXPECT_EQ(gain.smoother().style, SmoothingStyle::Logarithmic);
    EXPECT_FLOAT_EQ(gain.smoother().time_ms, 50.0f);

    // Another maximum moves the middle with it.
    const auto unity_max = output_gain_param(-6.0f, 0.0f);
    EXPECT_FLOAT_EQ(unity_max.range().max, 1.0f);
    EXPECT_NEAR(unity_max.value(), 0.501187f, 1e-5f);
    // With the maximum at 0 dB the midpoint moves to (-60 + 0) / 2 = -30 dB, so the factor has to
    // be derived from the maximum and cannot be a constant.
    EXPECT_NEAR(unity_max.range().normalize(std::pow(10.0f, -30.0f / 20.0f)), 0.5f, 1e-5f);
}

}  // namespace
