// Value texts and text entry of the organ and effect parameters, as hosts show and send them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "src/params/quorle_params.hpp"

namespace {

using bridge::params::FloatParam;
using bridge::params::IntParam;
using namespace kestrune::params;
using namespace quorle::params;

// Checks value texts in both directions, on the free conversion functions and on the parameters.
// These two helpers send a plain value through the parameter's range to its normalized form and
// ask for the text of that, so a case covers range and formatter together. Text entry is tested
// with optionals, where an empty one means the text is refused. Parameters answer entry with a
// normalized value, which the tests compare with the ends 0 and 1 or turn back into a plain value
// through the range. The last test feeds non-finite and oversized numbers to each listed
// parameter.
std::string float_text(const FloatParam& p, float plain) { return p.text_of(p.range().normalize(plain), true); }
std::string int_text(const IntParam& p, int plain) { return p.text_of(p.range().normalize(plain), true); }

// The same number can read differently on two parameters: 36 is "C2" on split but "Off" on lsplit,
// where notes start at 37. Channel 0 is likewise "Off".
TEST(ParamText, OrganValueTexts) {
    auto params = params_new();
    struct IntCase {
        const IntParam* param;
        int value;
        std::string_view text;
    } int_cases[] = {
        {&params->split, 48, "C3"},       {&params->split, 36, "C2"},     {&params->split, 49, "C#3"},
        {&params->lsplit, 36, "Off"},     {&params->lsplit, 37, "C#2"},   {&params->lsplit, 60, "C4"},
        {&params->lsplit, 84, "C6"},      {&params->lower_ch, 0, "Off"},  {&params->lower_ch, 1, "Ch 1"},
        {&params->lower_ch, 16, "Ch 16"}, {&params->pedal_ch, 3, "Ch 3"}, {&params->upper_drawbars[0].pos, 8, "8"},
    };
    for (const auto& c : int_cases) EXPECT_EQ(int_text(*c.param, c.value), c.text) << c.param->name() << " " << c.value;

    // Gain is stored as a linear factor and shown as 20 * log10(gain), so 0.5 reads -6.02 dB and
    // 0.001 reads -60.00 dB. The top case uses the range's own maximum, since 12 dB is a factor of
    // about 3.981 with no short exact literal.
    struct FloatCase {
        const FloatParam* param;
        float value;
        std::string_view text;
    } float_cases[] = {
        {&params->tuning, 440.0f, "440.0 Hz"}, {&params->tuning, 415.0f, "415.0 Hz"},
        {&params->click, 0.5f, "0.50"},        {&params->click, 0.0f, "0.00"},
        {&params->gain, 1.0f, "0.00 dB"},      {&params->gain, 0.001f, "-60.00 dB"},
        {&params->gain, 0.5f, "-6.02 dB"},     {&params->gain, params->gain.range().max, "12.00 dB"},
    };
    for (const auto& c : float_cases) EXPECT_EQ(float_text(*c.param, c.value), c.text) << c.param->name();
}

// The octave is floor(note / 12) - 1. Note 69 gives 5 - 1 = 4 with remainder 9, hence A4. For note
// -1 the floor is -1, giving octave -2 and remainder 11, hence B-2; the built-in division
// truncates to 0 and would name the wrong octave.
TEST(ParamText, NoteTextsUseFloorDivision) {
    const struct {
        int note;
        std::string_view text;
    } cases[] = {{0, "C-1"}, {11, "B-1"}, {-1, "B-2"}, {-12, "C-2"}, {69, "A4"}, {127, "G9"}};
    for (const auto& c : cases) EXPECT_EQ(split_to_text(c.note), c.text) << c.note;
}

// The unit follows the rounded value, not the raw one: 999.4 stays at 999 Hz, while 999.6 would
// round to 1000 and so reads 1.0 kHz. Hertz are shown whole, kilohertz with one decimal.
TEST(ParamText, FrequencyText) {
    const struct {
        float hz;
        std::string_view text;
    } cases[] = {
        {150.0f, "150 Hz"},   {20.0f, "20 Hz"},     {20.6f, "21 Hz"},       {999.4f, "999 Hz"},     {999.6f, "1.0 kHz"},
        {1000.0f, "1.0 kHz"}, {2000.0f, "2.0 kHz"}, {12345.0f, "12.3 kHz"}, {20000.0f, "20.0 kHz"},
    };
    for (const auto& c : cases) EXPECT_EQ(frequency_text(c.hz), c.text) << c.hz;
}

TEST(ParamText, FrequencyEntry) {
    // An octave has 1200 cents, so 50 cents multiply the frequency by 2^(50/1200), about 1.0293,
    // giving roughly 452.9 Hz.
    const double a4_plus_50_cents = 440.0 * std::exp2(50.0 / 1200.0);
    // Entry takes a number with an optional unit, or a note name with an octave and optional cents
    // after a comma. The octave is required, so "A" is refused, and it may be negative: "A-1" lies
    // five octaves below A4, 440 / 32 = 13.75.
    const struct {
        std::string_view text;
        std::optional<double> hz;
    } cases[] = {
        {"150", 150.0},
        {"150 Hz", 150.0},
        {"150hz", 150.0},
        {"  440  ", 440.0},
        {"2k", 2000.0},
        {"2K", 2000.0},
        {"2 kHz", 2000.0},
        {"2 KHZ", 2000.0},
        {"2.5kHz  ", 2500.0},
        {"1.5e3", 1500.0},
        {"A4", 440.0},
        {"a4", 440.0},
        {"A4, 50", a4_plus_50_cents},
        {"A4,50", a4_plus_50_cents},
        {"A4, -100", 440.0 * std::exp2(-1.0 / 12.0)},
        {"C4", 261.6255653},
        {"A#4", 466.1637615},
        {"Bb4", 466.1637615},
        {"A-1", 13.75},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"k", std::nullopt},
        {"H4", std::nullopt},
        {"A", std::nullopt},
        {"A4, x", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"1e39", std::nullopt},  // beyond float
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto hz = frequency_from_text(c.text);
        // Fatal, so that past this point both optionals are filled or both are empty and testing
        // one is enough before reading both.
        ASSERT_EQ(hz.has_value(), c.hz.has_value());
        if (hz) {
            EXPECT_TRUE(std::isfinite(*hz));
            // The tolerance scales with the expected value: one millionth, or 0.00044 Hz at 440.
            EXPECT_NEAR(*hz, *c.hz, *c.hz * 1e-6);
        }
    }
}

// Off sits at the bottom for eq.lcut and at the top for eq.hcut and chorus.tone. filter.cutoff has
// no Off, so the same 20000 reads "20.0 kHz" there.
TEST(ParamText, FrequencyParametersWithOff) {
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    const struct {
        const FloatParam* param;
        float value;
        std::string_view text;
    } cases[] = {
        {&fx->eq.lcut, 20.0f, "Off"},
        {&fx->eq.lcut, 20.6f, "21 Hz"},
        {&fx->eq.lcut, 1000.0f, "1.0 kHz"},
        {&fx->eq.hcut, 20000.0f, "Off"},
        {&fx->eq.hcut, 19000.0f, "19.0 kHz"},
        {&fx->chorus.tone, 20000.0f, "Off"},
        {&fx->chorus.tone, 1000.0f, "1.0 kHz"},
        {&fx->filter.cutoff, 2000.0f, "2.0 kHz"},
        {&fx->filter.cutoff, 20000.0f, "20.0 kHz"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_text(*c.param, c.value), c.text) << c.param->name() << " " << c.value;

    // Typing off, in any case and with spaces around it, gives the off end.
    for (std::string_view t : {"off", "OFF", " Off ", "\toFf"}) {
        EXPECT_EQ(fx->eq.lcut.normalized_of_text(t), 0.0f) << t;
        EXPECT_EQ(fx->eq.hcut.normalized_of_text(t), 1.0f) << t;
        EXPECT_EQ(fx->chorus.tone.normalized_of_text(t), 1.0f) << t;
    }
    EXPECT_EQ(fx->eq.lcut.normalized_of_text("offf"), std::nullopt);
    EXPECT_EQ(fx->filter.cutoff.normalized_of_text("off"), std::nullopt);  // no Off on a plain frequency
    const auto n = fx->filter.cutoff.normalized_of_text("2 kHz");
    ASSERT_TRUE(n.has_value());
    // Compared in hertz after undoing the range's mapping, so the check does not depend on how the
    // knob is curved.
    EXPECT_NEAR(fx->filter.cutoff.range().unnormalize(*n), 2000.0f, 0.01f);
}

TEST(ParamText, OffTextAtEitherEnd) {
    const auto inner = [](float x) { return std::to_string(static_cast<int>(x)); };
    // With these arguments Off covers 20 and everything tried below it; the later pair, 20000 and
    // 1000, puts Off at the upper end instead. Values past the off point still read "Off".
    const auto bottom = off_value_to_text(20.0f, 20.0f, inner);
    EXPECT_EQ(bottom(20.0f), "Off");
    EXPECT_EQ(bottom(10.0f), "Off");
    EXPECT_EQ(bottom(21.0f), "21");
    const auto top = off_value_to_text(20000.0f, 1000.0f, inner);
    EXPECT_EQ(top(20000.0f), "Off");
    EXPECT_EQ(top(30000.0f), "Off");
    EXPECT_EQ(top(19999.0f), "19999");

    // The inner parser accepts one exact string and never returns 7, so a 7 can only come from the
    // off word, and "of" has to fall through and be refused.
    const auto parse = off_text_to_value(7.0f, [](std::string_view t) -> std::optional<float> {
        return t == " 5 " ? std::optional<float>(5.0f) : std::nullopt;
    });
    EXPECT_EQ(parse(" oFF "), 7.0f);
    EXPECT_EQ(parse(" 5 "), 5.0f);  // the inner parser sees the untrimmed text
    EXPECT_EQ(parse("of"), std::nullopt);
}

TEST(ParamText, PreDelayMilliseconds) {
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    EXPECT_EQ(float_text(fx->reverb.pre, 0.0f), "0 ms");
    EXPECT_EQ(float_text(fx->reverb.pre, 0.25f), "250 ms");
    EXPECT_EQ(float_text(fx->reverb.pre, 0.0124f), "12 ms");

    // Typed numbers are milliseconds and results are seconds. Repeated "ms" endings are accepted,
    // while "12 s" is refused and not read as seconds. "1e42" is still 1e39 after dividing by
    // 1000, too large for a float.
    const struct {
        std::string_view text;
        std::optional<float> seconds;
    } cases[] = {
        {"12", 0.012f},
        {"12ms", 0.012f},
        {"12 ms", 0.012f},
        {"12 ms ", 0.012f},
        {" 12msms", 0.012f},
        {"250 MS", 0.25f},
        {"0", 0.0f},
        {"ms", std::nullopt},
        {"", std::nullopt},
        {"12 s", std::nullopt},
        {"nan ms", std::nullopt},
        {"inf", std::nullopt},
        {"1e42", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto s = ms_text_to_value(c.text);
        ASSERT_EQ(s.has_value(), c.seconds.has_value());
        if (s) {
            EXPECT_FLOAT_EQ(*s, *c.seconds);
        }
    }
    const auto n = fx->reverb.pre.normalized_of_text("12 ms");
    ASSERT_TRUE(n.has_value());
    EXPECT_NEAR(fx->reverb.pre.range().unnormalize(*n), 0.012f, 1e-6f);
}

TEST(ParamText, OutputGainInDecibels) {
    EXPECT_EQ(gain_to_db_text(1.0f), "0.00");
    EXPECT_EQ(gain_to_db_text(0.00001f), "-100.00");
    // Just under the floor of 0.00001, which is the last gain to get a number (-100.00).
    EXPECT_EQ(gain_to_db_text(0.0000099f), "-inf");
    EXPECT_EQ(gain_to_db_text(0.0f), "-inf");
    // NaN compares false with everything, so a simple "below the floor" test would let it through.
    EXPECT_EQ(gain_to_db_text(std::nanf("")), "-inf");

    // Entry mirrors the floor: -100 dB and lower give exactly 0, while -99.9 still gives a small
    // gain. Only the negative infinity has a meaning here, so "inf" is refused.
    const struct {
        std::string_view text;
        std::optional<double> gain;
    } cases[] = {
        {"0", 1.0},
        {"-6 dB", std::pow(10.0, -6.0 / 20.0)},
        {"-6 dBFS", std::pow(10.0, -6.0 / 20.0)},
        {"-6dbfs ", std::pow(10.0, -6.0 / 20.0)},
        {"-6", std::pow(10.0, -6.0 / 20.0)},
        {"12 DB", std::pow(10.0, 12.0 / 20.0)},
        {"-inf", 0.0},
        {"-INF dB", 0.0},
        {"-100", 0.0},
        {"-150 dB", 0.0},
        {"-99.9", std::pow(10.0, -4.995)},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e39 dB", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto g = db_text_to_gain(c.text);
        ASSERT_EQ(g.has_value(), c.gain.has_value());
        if (g) {
            // The absolute part is needed where the expected gain is 0, since a purely relative
            // tolerance would be 0 too.
            EXPECT_NEAR(*g, *c.gain, std::max(1e-9, *c.gain * 1e-5));
        }
    }

    // Through the parameter: -inf clamps to the range minimum.
    auto params = params_new();
    EXPECT_EQ(params->gain.normalized_of_text("-inf"), 0.0f);
    const auto n = params->gain.normalized_of_text("-24 dB");
    ASSERT_TRUE(n.has_value());
    EXPECT_NEAR(*n, 0.5f, 1e-4f);  // -24 dB sits at the middle of the knob
}

TEST(ParamText, TextEntryNeverYieldsNonFinite) {
    auto params = params_new();
    auto list = params->list_parameters();
    // "1e39" fits a double but not a float, and "1e999" fits neither, so overflow is tried at both
    // widths.
    for (std::string_view t : {"nan", "NaN", "inf", "-inf", "+inf", "1e999", "1e39", "-1e39", "infinity"}) {
        for (const auto& e : list) {
            const auto n = e.param.param->normalized_of_text(t);
            // Refusing the text is fine, and so is accepting it: gain takes "-inf" and answers 0.
            // Only an accepted result has to be finite and within 0 to 1.
            if (n) {
                EXPECT_TRUE(std::isfinite(*n)) << e.id << " " << t;
                EXPECT_GE(*n, 0.0f);
                EXPECT_LE(*n, 1.0f);
            }
        }
    }
}

}  // namespace
