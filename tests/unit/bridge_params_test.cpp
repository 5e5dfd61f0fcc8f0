// Parameter objects: ranges, smoothing, value texts, refusal of non-finite input and modulation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bridge/params/param.hpp"
#include "bridge/params/value_text.hpp"

using namespace bridge::params;

namespace {
// Pins down how parameter objects turn plain values into 0..1 positions and back, and what they do
// with text, smoothing and modulation. A range does the mapping and clamps; a parameter holds the
// value, refuses input that is not finite, and hands out either the set value or the modulated
// one. Modulation is added in normalized units, and the smoother ramps towards that sum. The
// smoothing tests depend on call order: style, sample rate, reset, then the change that starts a
// ramp.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(ParamRange, SkewedMapsBothWaysAndClamps) {
    const auto r = FloatRange::skewed(20.0f, 20000.0f, 0.25f);
    // The skew is an exponent on the linear proportion: 1980 / 19980 is about 0.099, and its
    // fourth root puts 2000 at about 0.561. Unnormalizing has to raise to the inverse power.
    EXPECT_NEAR(r.normalize(2000.0f), std::pow(1980.0f / 19980.0f, 0.25f), 1e-6);
    EXPECT_NEAR(r.unnormalize(r.normalize(2000.0f)), 2000.0f, 0.05f);
    struct Case {
        float in;
        float normalized;
    } cases[] = {{-5.0f, 0.0f}, {1e9f, 1.0f}, {kNaN, 0.0f}, {-kInf, 0.0f}, {kInf, 1.0f}};
    // NaN compares false with both bounds, so an ordinary clamp could let it through; here it must
    // land on the minimum.
    for (auto c : cases) EXPECT_EQ(r.normalize(c.in), c.normalized) << c.in;
    EXPECT_EQ(r.unnormalize(2.0f), 20000.0f);
    EXPECT_EQ(r.unnormalize(kNaN), 20.0f);
}

// A normalized value that came from a plain one goes back to exactly that plain value, where
// float arithmetic alone lands a step or two off (1 -> 0.99999994, 6000 -> 6000.001). A value
// between two such points still goes to a plain value that normalizes to it.
TEST(ParamRange, NormalizedValuesGoBackToTheirPlainValueExactly) {
    const struct {
        FloatRange range;
        float plain;
    } cases[] = {
        {FloatRange::linear(0.0f, 2.0f), 1.0f},
        {FloatRange::skewed(0.0f, 4.0f, 0.5f), 1.0f},
        {FloatRange::skewed(20.0f, 20000.0f, 0.25f), 6000.0f},
        {FloatRange::skewed(20.0f, 20000.0f, 0.25f), 20.0f},
        {FloatRange::skewed(20.0f, 20000.0f, 0.25f), 20000.0f},
        {FloatRange::skewed(0.001f, 10.0f, 0.2f), 0.35f},
        {FloatRange::linear(-24.0f, 24.0f), -3.5f},
        {FloatRange::linear(-24.0f, 24.0f), 0.0f},
        {FloatRange::skewed(0.0f, 1.0f, 0.3f), 0.0005f},
        {FloatRange::linear(0.0f, 1.0f), 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const float n = c.range.normalize(c.plain);
        EXPECT_EQ(c.range.plain_of_normalized(n), c.plain);
        // The parameter starts at the range's minimum, so for the other plain values the final
        // check passes only if set_normalized really moved it.
        FloatParam p("p", c.range.min, c.range);
        ASSERT_TRUE(p.set_normalized(n));
        EXPECT_EQ(p.value(), c.plain);
    }
    const auto r = FloatRange::skewed(20.0f, 20000.0f, 0.25f);
    // These evenly spaced positions mostly come from no plain value, so the result only has to be
    // close to plain arithmetic. The tolerance is relative because the range spans three decades:
    // about 0.0002 at 20 but 0.2 at 20000.
    for (float n = 0.0f; n <= 1.0f; n += 0.0137f) {
        const float plain = r.plain_of_normalized(n);
        EXPECT_NEAR(plain, r.unnormalize(n), std::fabs(r.unnormalize(n)) * 1e-5f) << n;
        // The comparison is with the round trip of the arithmetic value, not with n itself, which
        // may already shift by a rounding step on the way through plain.
        EXPECT_EQ(r.normalize(plain), r.normalize(r.unnormalize(n))) << n;
    }
    EXPECT_EQ(r.plain_of_normalized(kNaN), 20.0f);
    EXPECT_EQ(r.plain_of_normalized(2.0f), 20000.0f);
}

TEST(ParamRange, IntegerRoundsToNearestStep) {
    const IntRange r{36, 84};
    EXPECT_EQ(r.unnormalize(r.normalize(60)), 60);
    // One step is 1/48, so this input is 0.45 of a step above the bottom and rounds down to 36;
    // from half a step on it would be nearer to 37.
    EXPECT_EQ(r.unnormalize(0.5f / 48.0f * 0.9f), 36);
    EXPECT_EQ(r.unnormalize(1.5f), 84);
    EXPECT_EQ(r.unnormalize(kNaN), 36);
}

TEST(ParamValue, NonFiniteInputNeverBecomesAValue) {
    FloatParam f("F", 0.5f, FloatRange::linear(0.0f, 1.0f));
    IntParam i("I", 3, IntRange{0, 8});
    BoolParam b("B", true);
    // The setters are stricter than the ranges: a range turns an infinity into its nearest end,
    // while a parameter reports false and keeps its old value.
    for (float bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(f.set_plain(bad));
        EXPECT_FALSE(f.set_normalized(bad));
        EXPECT_FALSE(i.set_normalized(bad));
        EXPECT_FALSE(b.set_normalized(bad));
    }
    EXPECT_EQ(f.value(), 0.5f);
    EXPECT_EQ(i.value(), 3);
    EXPECT_TRUE(b.value());
    // Several of these would pass a plain C library parse: "nan" and "inf" are accepted there,
    // "1e999" overflows to infinity and "0x10" reads as hexadecimal 16.
    for (const char* text : {"nan", "inf", "-inf", "1e999", "", "abc", "0x10"}) {
        EXPECT_FALSE(f.normalized_of_text(text)) << text;
    }
}

TEST(ParamValue, DefaultTextsAndParsing) {
    FloatParam f("Tuning", 440.0f, FloatRange::linear(415.0f, 466.0f));
    f.with_unit(" Hz").with_value_to_text([](float v) { return format_fixed(v, 1); });
    EXPECT_EQ(f.text_of(f.normalized_value(), true), "440.0 Hz");
    EXPECT_EQ(f.text_of(f.normalized_value(), false), "440.0");
    ASSERT_TRUE(f.normalized_of_text(" 432 hz "));
    // 432 sits at 17 / 51, a third of the range, which a float cannot hold exactly, hence the
    // tolerance. Spaces around the text and the unit's letter case do not matter.
    EXPECT_NEAR(f.plain_of(*f.normalized_of_text(" 432 hz ")), 432.0, 1e-3);
    // Typed values outside the range clamp.
    EXPECT_EQ(*f.normalized_of_text("1000"), 1.0f);

    IntParam i("Count", 2, IntRange{1, 4});
    EXPECT_EQ(i.text_of(i.normalized_value(), true), "2");
    EXPECT_EQ(i.plain_of(*i.normalized_of_text("3")), 3.0);
    EXPECT_FALSE(i.normalized_of_text("three"));

    // Each entry pairs a display name with an id. Text lookup goes by name and ignores case,
    // index_of_id goes by id, and two entries sit at normalized 0 and 1.
    EnumParam e("Mode", 1, {{"Lowpass", "lp"}, {"Highpass", "hp"}});
    EXPECT_EQ(e.text_of(e.normalized_value(), true), "Highpass");
    EXPECT_EQ(*e.normalized_of_text("Lowpass"), 0.0f);
    EXPECT_EQ(*e.normalized_of_text("highpass"), 1.0f);
    EXPECT_FALSE(e.normalized_of_text("Bandpass"));
    EXPECT_EQ(e.index_of_id("hp"), 1);
    EXPECT_FALSE(e.index_of_id("bp"));
}

TEST(ValueText, FixedDecimalsNeverPrintNegativeZero) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    } cases[] = {{-0.001, 2, "0.00"}, {-0.0, 2, "0.00"},   {0.5, 2, "0.50"},
                 {-1.005, 1, "-1.0"}, {440.0, 1, "440.0"}, {-0.0004, 3, "0.000"}};
    // The sign has to be judged after rounding: -0.001 at two decimals becomes zero and loses its
    // minus, while -1.005 at one decimal keeps it.
    for (auto c : cases) EXPECT_EQ(format_fixed(c.v, c.decimals), c.text) << c.v;
}

TEST(ParamSmoother, LinearReachesTargetExactlyInTime) {
    FloatParam f("Mix", 0.0f, FloatRange::linear(0.0f, 1.0f));
    f.with_smoother(SmoothingStyle::Linear, 20.0f);
    f.set_sample_rate(1000.0f);  // 20 steps
    // Reset puts the smoother on the current value, 0, with no ramp pending, so the next set_plain
    // starts a full 20-step ramp of 0.05 a step.
    f.reset_smoother();
    f.set_plain(1.0f);
    float v = 0.0f;
    for (int n = 0; n < 19; ++n) {
        v = f.smoothed_next();
        EXPECT_LT(v, 1.0f);
    }
    // The last step must land on the target itself; adding 0.05 twenty times in floats could miss
    // it slightly. Later calls stay there.
    EXPECT_EQ(f.smoothed_next(), 1.0f);
    EXPECT_EQ(f.smoothed_next(), 1.0f);
}

TEST(ParamSmoother, LogarithmicMultipliesByAConstantRatio) {
    FloatParam g("Gain", 1.0f, FloatRange::skewed(0.001f, 3.981f, 0.1666f));
    g.with_smoother(SmoothingStyle::Logarithmic, 50.0f);
    g.set_sample_rate(100.0f);  // 5 steps
    g.reset_smoother();
    g.set_plain(0.001f);
    const float a = g.smoothed_next();
    const float b = g.smoothed_next();
    // The ramp starts at 1, so the first output is the ratio itself: 0.001 to the power 1/5, about
    // 0.251. The second is its square, about 0.063, which is why b / a equals a.
    EXPECT_NEAR(a, std::pow(0.001f, 0.2f), 1e-5);
    EXPECT_NEAR(b / a, a, 1e-4);
    // Steps three and four are only consumed, so that the fifth call is the one that must hit the
    // target exactly.
    g.smoothed_next();
    g.smoothed_next();
    EXPECT_EQ(g.smoothed_next(), 0.001f);
}

TEST(ParamSmoother, NoStyleJumps) {
    FloatParam t("Time", 0.3f, FloatRange::skewed(0.02f, 2.0f, 0.5f));
    t.reset_smoother();
    t.set_plain(1.0f);
    EXPECT_EQ(t.smoothed_next(), 1.0f);
}

// A run of steps gives the bits of as many single steps, in every style, with runs that end
// before, at and after the ramp's last step, retargets between runs and a modulation offset.
TEST(ParamSmoother, RunGivesTheBitsOfSingleSteps) {
    const SmoothingStyle styles[] = {SmoothingStyle::None, SmoothingStyle::Linear, SmoothingStyle::Logarithmic,
                                     SmoothingStyle::Exponential};
    // Before each run: a new plain value (0: none) and a modulation offset.
    struct RunStep {
        // Zero can stand for no change because the range used below starts at 0.01.
        float plain;
        float offset;
        std::size_t length;
    };
    // With a 32-step ramp, the first two runs stop at steps 7 and 10 and the third passes the end.
    // The fourth stops at 25, so the next one retargets in mid-ramp; the last two end one step
    // after and exactly on the ramp's end.
    const RunStep runs[] = {{0.8f, 0.0f, 7},  {0.0f, 0.0f, 3},   {0.0f, 0.0f, 40}, {0.2f, 0.0f, 25},
                            {0.3f, 0.1f, 25}, {0.0f, -0.2f, 1},  {0.0f, 0.0f, 0},  {0.9f, 0.0f, 31},
                            {0.0f, 0.0f, 2},  {0.05f, 0.0f, 64}, {0.6f, 0.3f, 33}, {0.0f, 0.0f, 32}};
    for (const SmoothingStyle style : styles) {
        SCOPED_TRACE(static_cast<int>(style));
        const auto make = [&] {
            auto p = std::make_unique<FloatParam>("Level", 0.5f, FloatRange::skewed(0.01f, 1.0f, 0.5f));
            p->with_smoother(style, 32.0f);
            p->set_sample_rate(1000.0f);  // 32 steps
            p->reset_smoother();
            return p;
        };
        auto in_runs = make();
        auto stepped = make();
        for (const RunStep& r : runs) {
            for (FloatParam* p : {in_runs.get(), stepped.get()}) {
                if (r.plain != 0.0f) p->set_plain(r.plain);
                p->set_modulation_offset(r.offset);
            }
            // The fill of -1 lies outside the range, so an index the run never writes shows up as
            // a mismatch.
            std::vector<float> got(r.length, -1.0f);
            in_runs->smoothed_run(r.length, [&](std::size_t i, float v) { got[i] = v; });
            for (std::size_t i = 0; i < r.length; ++i) {
                const float want = stepped->smoothed_next();
                // Comparing bits also tells 0.0 from -0.0, which float equality would not.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want)) << i;
            }
            // Equal outputs could still hide a different position in the ramp, which would only
            // surface in a later run.
            EXPECT_EQ(in_runs->smoother().steps_left, stepped->smoother().steps_left);
        }
    }
}

// A host's modulation offset moves what the sound reads and nothing else: the value the host,
// the saved state and the editor's gestures see stays where it was set.
TEST(ParamModulation, OffsetMovesOnlyTheModulatedReads) {
    FloatParam f("Cutoff", 1000.0f, FloatRange::skewed(20.0f, 20000.0f, 0.25f));
    IntParam i("Drawbar", 4, IntRange{0, 8});
    BoolParam b("Switch", false);
    EnumParam e("Type", 1, {{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}});

    const float f_norm = f.normalized_value();
    // Offsets are in normalized units. Here 1000 sits at about 0.471, and 0.1 more reads as about
    // 2138, not as 1000.1.
    ASSERT_TRUE(f.set_modulation_offset(0.1f));
    ASSERT_TRUE(i.set_modulation_offset(0.25f));
    ASSERT_TRUE(b.set_modulation_offset(0.5f));
    ASSERT_TRUE(e.set_modulation_offset(-1.0f));

    EXPECT_EQ(f.value(), 1000.0f);
    EXPECT_EQ(f.unmodulated_plain_value(), 1000.0f);
    EXPECT_EQ(f.unmodulated_normalized_value(), f_norm);
    EXPECT_NEAR(f.modulated_normalized_value(), f_norm + 0.1f, 1e-6);
    EXPECT_NEAR(f.modulated_plain_value(), f.range().unnormalize(f_norm + 0.1f), 1e-2);

    EXPECT_EQ(i.unmodulated_plain_value(), 4);
    EXPECT_EQ(i.unmodulated_normalized_value(), 0.5f);
    // 4 of 8 is 0.5, plus 0.25 gives 0.75, which is 6.
    EXPECT_EQ(i.modulated_plain_value(), 6);
    EXPECT_FALSE(b.unmodulated_plain_value());
    // False is 0, so the sum is exactly 0.5, and that already reads as true.
    EXPECT_TRUE(b.modulated_plain_value());
    EXPECT_EQ(e.unmodulated_plain_value(), 1);
    EXPECT_EQ(e.modulated_plain_value(), 0);  // clamped at the bottom of the range

    // Offsets clamp into -1..1 and the sum into the range; a non-finite offset is refused.
    EXPECT_TRUE(i.set_modulation_offset(7.0f));
    EXPECT_EQ(i.modulation_offset(), 1.0f);
    EXPECT_EQ(i.modulated_plain_value(), 8);
    EXPECT_FALSE(i.set_modulation_offset(kNaN));
    // The refused NaN leaves the earlier clamped offset in force instead of clearing it.
    EXPECT_EQ(i.modulation_offset(), 1.0f);
    i.clear_modulation();
    EXPECT_EQ(i.modulated_plain_value(), 4);
}

TEST(ParamModulation, SmootherFollowsTheModulatedValue) {
    FloatParam f("Mix", 0.5f, FloatRange::linear(0.0f, 1.0f));
    f.with_smoother(SmoothingStyle::Linear, 10.0f);
    f.set_sample_rate(1000.0f);  // 10 steps
    f.reset_smoother();
    // An offset alone starts a ramp, from 0.5 to 0.75 here, though the set value never changes.
    f.set_modulation_offset(0.25f);
    float v = 0.0f;
    for (int n = 0; n < 10; ++n) v = f.smoothed_next();
    EXPECT_EQ(v, 0.75f);
    EXPECT_EQ(f.value(), 0.5f);
    f.clear_modulation();
    // Reset comes after clearing so that it lands on the unmodulated 0.5; without it the next step
    // would still be ramping down from 0.75.
    f.reset_smoother();
    EXPECT_EQ(f.smoothed_next(), 0.5f);
}

TEST(ParamModulation, OnlyAutomatableVisibleParametersAreModulatable) {
    FloatParam plain("A", 0.0f, FloatRange::linear(0.0f, 1.0f));
    // Either flag alone is enough to rule modulation out, so each is set on its own parameter.
    IntParam hidden("B", 0, IntRange{0, 8}, IntParamOptions{.flags = {.hidden = true}});
    BoolParam fixed("C", false, ParamFlags{.non_automatable = true});
    EXPECT_TRUE(plain.modulatable());
    EXPECT_FALSE(hidden.modulatable());
    EXPECT_FALSE(fixed.modulatable());
}
