// The preset text: writing, reading back every factory sound, the float and integer texts,
// every error message of the reader and the tolerances it promises.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "kestrune/src/presets/factory_preset.hpp"
#include "kestrune/src/presets/preset_text.hpp"
#include "kestrune/src/presets/unicode_text.hpp"

namespace {

using namespace kestrune::presets;
using kestrune::params::FxSettings;

// Every call writes the whole text afresh, so an edit made to one copy never reaches another test
// case.
std::string init_text() { return write_preset_text(factory_preset(FactoryPreset::Init)); }

// `text` with the line of `key` replaced by `line` (removed when `line` is empty).
std::string with_line_in(std::string text, std::string_view key, std::string_view line) {
    // The leading line feed ties the match to the start of a line and the " = " to the end of the
    // key, so a key that is merely part of a longer one is not hit. Every key can be found this
    // way because the header always stands above the first of them.
    const std::string prefix = "\n" + std::string(key) + " = ";
    const std::size_t at = text.find(prefix);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // The key must therefore be one that the writer really puts out.
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find('\n', at + 1);
    // The replaced range runs from the first character of the line through its own line feed,
    // which is why a new line brings its line feed along and a removed one leaves no blank line
    // behind. `line` may itself hold several lines, as the duplicate key case below does with
    // "upper1 = 3\nupper1 = 8".
    text.replace(at + 1, end - at, line.empty() ? std::string() : std::string(line) + "\n");
    return text;
}

// Always starts from the unedited Init text, so two calls do not add up. For two edits in one
// text, pass the result of the first to with_line_in, as the case that lacks both dist_drive and
// gain_db does.
std::string with_line(std::string_view key, std::string_view line) { return with_line_in(init_text(), key, line); }
std::string without(std::string_view key) { return with_line(key, ""); }

// The result tests true when the text was read; only then may `value` be dereferenced. Otherwise
// `error` holds the message.
TextResult<PresetSettings> read(std::string_view text) { return read_preset_text(text); }

TEST(PresetTextWrite, InitTextLayout) {
    const std::string text = init_text();
    // Counting line feeds equals counting lines only because the last line ends with one too. The
    // header is included in the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(kPresetTextLineCount));
    // rfind with position 0 can match nowhere but at the very start, so this is a "starts with"
    // test that does not search the rest of the text.
    EXPECT_EQ(text.rfind("quorle-preset v1\nupper1 = 8\nupper2 = 8\nupper3 = 8\nupper4 = 0\n", 0), 0u);
    const std::string_view tail = "rotary_balance = 0\nrotary_mix = 1\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Each fragment begins with a line feed so that it matches whole lines only. The fragments
    // with several lines also pin the order of neighbouring keys.
    for (std::string_view line :
         {"\npedal1 = 8\npedal2 = 0\nperc_on = false\nperc_third = true\n",
          "\nclick = 0.5\nvintage = true\nkey_comp = true\ngain_db = 0\ndist_drive = 1\n", "\ndist_shape = Soft\n",
          "\nchorus_voices = 2\n", "\nchorus_shape = Sine\n", "\nchorus_tone = 20000\n", "\ndelay_type = Digital\n",
          "\nreverb_type = Room\n", "\nfxfilter_mode = Lowpass\n", "\nrotary_speed = Slow\nrotary_brake = false\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(PresetTextWrite, EnumerationNamesOfTheText) {
    // The settings hold plain indices and the writer turns them into names, so 1 becomes PingPong
    // for the delay but Triangle for the flanger shape. A reordered name table would change the
    // meaning of stored sounds and shows up here.
    PresetSettings p = factory_preset(FactoryPreset::Init);
    p.fx.delay_type = 1;
    p.fx.flanger_shape = 1;
    p.fx.fxfilter_mode = 3;
    p.fx.rotary_speed = 2;
    p.fx.dist_shape = 9;  // outside the table: written as the first value
    const std::string text = write_preset_text(p);
    for (std::string_view line : {"\ndelay_type = PingPong\n", "\nflanger_shape = Triangle\n",
                                  "\nfxfilter_mode = Notch\n", "\nrotary_speed = Fast\n", "\ndist_shape = Soft\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // A text carries a single delay_type line, so a second index needs a second write.
    p.fx.delay_type = 3;
    EXPECT_NE(write_preset_text(p).find("\ndelay_type = Bbd\n"), std::string::npos);
}

TEST(PresetTextRoundTrip, EveryFactorySoundReadsBackExactly) {
    // Walks the whole factory table by index, so a sound added to it is covered without touching
    // this test.
    for (std::size_t i = 0; i < kFactoryPresetCount; ++i) {
        const PresetSettings p = factory_preset(static_cast<FactoryPreset>(i));
        const auto back = read(write_preset_text(p));
        // ASSERT, since the next line dereferences the value, which a failed read does not have.
        ASSERT_TRUE(back) << i << ": " << back.error;
        EXPECT_EQ(*back.value, p) << kFactoryPresets[i].name;
    }
}

TEST(PresetTextRoundTrip, AwkwardFloatsReadBackExactly) {
    PresetSettings p = factory_preset(FactoryPreset::Init);
    // Chosen to strain the digits: the largest finite float (3.4028235e38), the smallest subnormal
    // one (1.4e-45), and fractions such as 0.1 and 1/3 that have no exact binary form. A writer
    // with a fixed number of decimals would lose some of them.
    const float values[] = {0.1f, 1e-7f, 3.4028235e38f, 1.4e-45f, -0.8f, 123456.79f, 0.3f, 1.0f / 3.0f};
    for (float v : values) {
        // The field merely carries the number. The reader puts no range on it, so even -0.8 and
        // the largest float come back as they are.
        p.fx.eq_mid_q = v;
        const auto back = read(write_preset_text(p));
        ASSERT_TRUE(back) << back.error;
        EXPECT_EQ(back.value->fx.eq_mid_q, v);
    }
}

// The writer gives the fewest digits that still identify the float and never an exponent: 1e-7
// becomes "0.0000001", and the largest float is its eight significant digits filled up with zeros.
// Negative zero loses its sign, which the round trip tests cannot notice because -0 == 0.
TEST(PresetFloatText, ShortestPositional) {
    const std::pair<float, std::string_view> cases[] = {
        {0.1f, "0.1"},
        {20000.0f, "20000"},
        {1e-7f, "0.0000001"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {-7.2f, "-7.2"},
        {1.0f, "1"},
        {0.375f, "0.375"},
        {3.4028235e38f, "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(format_preset_float(v), text);
}

// One sign at most, then digits only. The lowest value is written as -2147483647 - 1 because the
// literal 2147483648 does not fit an int. "99999999999x" is reported as too large, not as an
// invalid digit: the digits are taken from the left and the overflow ends the reading before the x
// is reached.
TEST(PresetNumberText, IntegerReader) {
    struct Case {
        std::string_view text;
        std::int32_t value;
        std::string_view error;
    };
    const Case cases[] = {
        {"5", 5, ""},
        {"+5", 5, ""},
        {"-0", 0, ""},
        {"2147483647", 2147483647, ""},
        {"-2147483648", -2147483647 - 1, ""},
        {"", 0, "cannot parse integer from empty string"},
        {"-", 0, "invalid digit found in string"},
        {"+", 0, "invalid digit found in string"},
        {"4.0", 0, "invalid digit found in string"},
        {"+-4", 0, "invalid digit found in string"},
        {"2147483648", 0, "number too large to fit in target type"},
        {"99999999999x", 0, "number too large to fit in target type"},
        {"-2147483649", 0, "number too small to fit in target type"},
    };
    for (const Case& c : cases) {
        const auto r = parse_int_text(c.text);
        // An empty `error` marks a row that must succeed; in the other rows `value` is just a
        // filler and is not compared.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r.value, c.value);
        } else {
            EXPECT_FALSE(r) << c.text;
            EXPECT_EQ(r.error, c.error) << c.text;
        }
    }
}

// A point needs a digit on at least one side, so "+.5" and "5." pass and "." does not. Values
// beyond the float range are no errors: 1e39 reads as infinity and 1e-50 as zero. The long
// fraction with e50 comes to exactly 1, so the digits must not be rounded to zero before the
// exponent is applied. Hexadecimal numbers and "nan(1)", which the C library's strtof accepts, are
// refused.
TEST(PresetNumberText, FloatReader) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string_view text;
        float value;
        std::string_view error;
    };
    const Case cases[] = {
        {"0.5", 0.5f, ""},
        {"+.5", 0.5f, ""},
        {"5.", 5.0f, ""},
        {"-2.5E+2", -250.0f, ""},
        {"1e-50", 0.0f, ""},
        {"1e39", inf, ""},
        {"-1e99999999999999999999", -inf, ""},
        {"0.00000000000000000000000000000000000000000000000001e50", 1.0f, ""},
        {"INF", inf, ""},
        {"-Infinity", -inf, ""},
        {"", 0.0f, "cannot parse float from empty string"},
        {".", 0.0f, "invalid float literal"},
        {"e5", 0.0f, "invalid float literal"},
        {"1e", 0.0f, "invalid float literal"},
        {"1,5", 0.0f, "invalid float literal"},
        {"0x10", 0.0f, "invalid float literal"},
        {"nan(1)", 0.0f, "invalid float literal"},
        {"infinit", 0.0f, "invalid float literal"},
        {"1 2", 0.0f, "invalid float literal"},
    };
    for (const Case& c : cases) {
        const auto r = parse_float_text(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.text << ": " << r.error;
            EXPECT_EQ(*r.value, c.value) << c.text;
        } else {
            EXPECT_FALSE(r) << c.text;
            EXPECT_EQ(r.error, c.error) << c.text;
        }
    }
    // Kept out of the table because NaN is unequal to itself and EXPECT_EQ could never succeed.
    const auto nan = parse_float_text("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan.value));
}

TEST(PresetTextRead, ErrorMessages) {
    const std::string init = init_text();
    struct Case {
        const char* name;
        // An owning string, because many rows are built from temporaries that a string_view would
        // outlive.
        std::string text;
        std::string_view error;
    };
    const Case cases[] = {
        {"empty", "", "the clipboard is empty"},
        {"blank first line", "  \r\n" + init, "the clipboard is empty"},
        {"only white space", "\t \xC2\xA0", "the clipboard is empty"},
        {"byte-order mark", "\xEF\xBB\xBF" + init, "the clipboard doesn't hold a Quorle sound"},
        {"header with comment", "quorle-preset v1 # mine\n" + init.substr(17),
         "the clipboard doesn't hold a Quorle sound"},
        {"header case", "Quorle-preset v1\n" + init.substr(17), "the clipboard doesn't hold a Quorle sound"},
        {"misspelled header", "quorle-preset v2\n" + init.substr(17), "the clipboard doesn't hold a Quorle sound"},
        {"other text", "hello", "the clipboard doesn't hold a Quorle sound"},
        {"invalid UTF-8 header", "quorle-preset v1\xFF\n" + init.substr(17),
         "the clipboard doesn't hold a Quorle sound"},
        {"line without equals", "quorle-preset v1\nupper1 8\n", "line 2: expected `key = value`"},
        {"line number counts blanks and comments", "quorle-preset v1\n\n# note\nupper1 = 8\nbroken\n",
         "line 5: expected `key = value`"},
        {"line error before missing keys", init + "oops\n", "line 88: expected `key = value`"},
        {"drawbar above 8", with_line("upper1", "upper1 = 9"), "upper1: 9 is outside 0 to 8"},
        {"drawbar below 0", with_line("lower3", "lower3 = -1"), "lower3: -1 is outside 0 to 8"},
        {"drawbar huge", with_line("pedal2", "pedal2 = 99999999999"), "pedal2: number too large to fit in target type"},
        {"drawbar empty", with_line("upper2", "upper2 ="), "upper2: cannot parse integer from empty string"},
        {"drawbar not a number", with_line("upper2", "upper2 = 4.0"), "upper2: invalid digit found in string"},
        {"missing drawbar", without("pedal2"), "missing key: pedal2"},
        {"bool case", with_line("perc_on", "perc_on = True"), "perc_on: expected true/false, got True"},
        {"bool empty", with_line("key_comp", "key_comp ="), "key_comp: expected true/false, got "},
        {"missing click", without("click"), "missing key: click"},
        {"bad click", with_line("click", "click = half"), "click: invalid float literal"},
        {"empty click", with_line("click", "click = "), "click: cannot parse float from empty string"},
        {"enum lower case", with_line("delay_type", "delay_type = pingpong"), "unknown delay_type: pingpong"},
        {"enum with spaces inside", with_line("reverb_type", "reverb_type =  Big  Hall "),
         "unknown reverb_type: Big  Hall"},
        {"lfo shape", with_line("flanger_shape", "flanger_shape = Saw"), "unknown flanger_shape: Saw"},
        {"optional float present but bad", with_line("eq_mid_q", "eq_mid_q = wide"), "eq_mid_q: invalid float literal"},
        {"voices not an integer", with_line("chorus_voices", "chorus_voices = two"),
         "chorus_voices: invalid digit found in string"},
        {"brake", with_line("rotary_brake", "rotary_brake = yes"), "rotary_brake: expected true/false, got yes"},
        {"missing required effect key", without("reverb_width"), "missing key: reverb_width"},
        {"effect section before gain", with_line_in(without("dist_drive"), "gain_db", ""), "missing key: dist_drive"},
        {"missing gain", without("gain_db"), "missing key: gain_db"},
        {"bad gain", with_line("gain_db", "gain_db = -"), "gain_db: invalid float literal"},
    };
    for (const Case& c : cases) {
        const auto r = read(c.text);
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

TEST(PresetTextRead, ToleratedForms) {
    const PresetSettings init = factory_preset(FactoryPreset::Init);
    std::string crlf;
    for (char ch : init_text()) {
        // Puts a carriage return in front of each line feed, the line end that Windows editors
        // write.
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    std::string no_final_lf = init_text();
    no_final_lf.pop_back();
    std::string reversed = "quorle-preset v1\n";
    {
        const std::string text = init_text();
        std::vector<std::string> lines;
        // Starts behind the 17 bytes of the header, which has to stay the first line in the
        // reversed text as well. The loop relies on every line ending with a line feed: without
        // the last one, find would return npos and `pos` would wrap round to 0.
        for (std::size_t pos = 17; pos < text.size();) {
            const std::size_t lf = text.find('\n', pos);
            lines.push_back(text.substr(pos, lf - pos));
            pos = lf + 1;
        }
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) reversed += *it + "\n";
    }
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text must read back as exactly the Init sound. In the row with Unicode spaces the
    // literal is split before "0.5" because a \x escape swallows all hex digits that follow, and
    // the 0 would become part of it. The duplicate key row first sets 3 and then the Init value 8,
    // so it passes only if the later line counts.
    const Case same[] = {
        {"CR LF line ends", crlf},
        {"no final line feed", no_final_lf},
        {"keys in reverse order", reversed},
        {"header with white space around", "  \tquorle-preset v1 \xE3\x80\x80\n" + init_text().substr(17)},
        {"comments and blank lines", init_text() + "\n# a comment\n   \n\t# indented comment\n"},
        {"unknown keys", init_text() + "colour = blue\n = \n"},
        {"comment after a value", with_line("click", "click = 0.5 # the usual")},
        {"unicode spaces around", with_line("click",
                                            "\xC2\xA0 click\xE2\x80\x83=\xE2\x80\x8A"
                                            "0.5\xE3\x80\x80")},
        {"plus sign", with_line("upper4", "upper4 = +0")},
        {"duplicate key: later wins", with_line("upper1", "upper1 = 3\nupper1 = 8")},
        {"parameter display name", with_line("delay_type", "delay_type = Digital")},
    };
    for (const Case& c : same) {
        const auto r = read(c.text);
        ASSERT_TRUE(r) << c.name << ": " << r.error;
        EXPECT_EQ(*r.value, init) << c.name;
    }
}

TEST(PresetTextRead, ValuesAsThePartialTextSays) {
    // On a failed read this records the failure and returns default settings, so the caller's
    // comparison never touches a missing value.
    auto value_of = [](const std::string& text) {
        const auto r = read(text);
        EXPECT_TRUE(r) << r.error;
        return r ? *r.value : PresetSettings{};
    };
    EXPECT_EQ(value_of(with_line("upper1", "upper1 = +5")).upper[0], 5);
    // The number of voices is pulled into 1 to 4 (9 becomes 4, while 0 and -99999 become 1),
    // unlike a drawbar, where a value outside 0 to 8 is an error.
    EXPECT_EQ(value_of(with_line("chorus_voices", "chorus_voices = 9")).fx.chorus_voices, 4);
    EXPECT_EQ(value_of(with_line("chorus_voices", "chorus_voices = 0")).fx.chorus_voices, 1);
    EXPECT_EQ(value_of(with_line("chorus_voices", "chorus_voices = -99999")).fx.chorus_voices, 1);
    // Both spellings lead to the same index: "Ping-Pong" as the parameter displays it and
    // "PingPong" as the writer puts it. The same holds for "BBD" and "Bbd".
    EXPECT_EQ(value_of(with_line("delay_type", "delay_type = Ping-Pong")).fx.delay_type, 1);
    EXPECT_EQ(value_of(with_line("delay_type", "delay_type = PingPong")).fx.delay_type, 1);
    EXPECT_EQ(value_of(with_line("delay_type", "delay_type = BBD")).fx.delay_type, 3);
    EXPECT_EQ(value_of(with_line("delay_type", "delay_type = Bbd")).fx.delay_type, 3);
    EXPECT_EQ(value_of(with_line("gain_db", "gain_db = 1e40")).gain_db, std::numeric_limits<float>::infinity());
    EXPECT_EQ(value_of(with_line("dist_bias", "dist_bias = 5")).fx.dist_bias, 5.0f);  // no range test here
    EXPECT_TRUE(std::isnan(value_of(with_line("click", "click = nan")).click));
    // The value may hold "=".
    EXPECT_EQ(read(with_line("reverb_type", "reverb_type = Hall=")).error, "unknown reverb_type: Hall=");
    // A "#" anywhere starts a comment, even in a value.
    EXPECT_EQ(value_of(with_line("reverb_type", "reverb_type = Hall#Plate")).fx.reverb_type, 1);
}

TEST(PresetTextRead, OptionalEffectKeysTakeTheirDefaults) {
    // Only the required keys: every optional one absent.
    std::string text = "quorle-preset v1\n";
    // Keys count from 1 and the arrays from 0, so upper9 ends up in upper[8]. Upper and lower get
    // different values to show up a mix-up of the two manuals.
    for (int k = 1; k <= 9; ++k) text += "upper" + std::to_string(k) + " = 1\nlower" + std::to_string(k) + " = 2\n";
    text += "pedal1 = 3\npedal2 = 4\nperc_on = true\nperc_third = false\nperc_soft = true\nperc_fast = false\n";
    text += "click = 0.25\nvintage = false\nkey_comp = false\ngain_db = -6\n";
    text += "dist_drive = 2\ndist_tone = 0.4\ndist_mix = 0.3\nchorus_rate = 1\nchorus_depth = 5\nchorus_delay = 10\n";
    text += "chorus_mix = 0.2\ndelay_time = 0.5\ndelay_feedback = 0.6\ndelay_mix = 0.1\n";
    text += "reverb_size = 0.7\nreverb_damp = 0.4\nreverb_width = 0.9\nreverb_mix = 0.3\n";
    const auto r = read(text);
    ASSERT_TRUE(r) << r.error;
    const PresetSettings& p = *r.value;
    EXPECT_EQ(p.upper[8], 1);
    EXPECT_EQ(p.lower[0], 2);
    EXPECT_EQ(p.pedal[1], 4);
    EXPECT_TRUE(p.perc_on);
    EXPECT_FALSE(p.vintage);
    EXPECT_EQ(p.gain_db, -6.0f);

    FxSettings expected;  // the Init values ...
    expected.dist_drive = 2.0f;
    expected.dist_tone = 0.4f;
    expected.dist_mix = 0.3f;
    expected.chorus_rate = 1.0f;
    expected.chorus_depth = 5.0f;
    expected.chorus_delay = 10.0f;
    expected.chorus_mix = 0.2f;
    expected.delay_time = 0.5f;
    expected.delay_feedback = 0.6f;
    expected.delay_mix = 0.1f;
    expected.reverb_size = 0.7f;
    expected.reverb_damp = 0.4f;
    expected.reverb_width = 0.9f;
    expected.reverb_mix = 0.3f;
    expected.rotary_mix = 0.0f;  // ... except an absent rotary mix, which is 0
    // Compares the whole struct, so every optional field not set above is checked against its
    // default.
    EXPECT_EQ(p.fx, expected);
    // Spelled out as numbers because `expected` takes its defaults from FxSettings itself and
    // would follow a change there unnoticed.
    EXPECT_EQ(p.fx.rotary_speed, 1);
    EXPECT_FALSE(p.fx.rotary_brake);
    EXPECT_EQ(p.fx.rotary_distance, 0.6f);
    EXPECT_EQ(p.fx.rotary_spread, 120.0f);
}

TEST(PresetTextRead, HostileInput) {
    // A megabyte of garbage, with and without the header.
    std::string garbage;
    garbage.reserve(1 << 20);
    // An xorshift generator with a fixed seed, so each run sees the same bytes. The seed must not
    // be 0, which the three steps would map to 0 for ever.
    std::uint32_t x = 12345;
    while (garbage.size() < (1u << 20)) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const char c = static_cast<char>(x & 0xFF);
        garbage.push_back(c == '\n' || c == '=' || c == '#' ? 'a' : c);
    }
    EXPECT_EQ(read(garbage).error, "the clipboard doesn't hold a Quorle sound");
    EXPECT_EQ(read("quorle-preset v1\n" + garbage).error, "line 2: expected `key = value`");

    // Many lines of well-formed but unknown pairs, then the required keys missing.
    std::string many = "quorle-preset v1\n";
    // All keys differ, so a reader that stores unknown pairs has to cope with 50000 of them. The
    // first required key it asks for is upper1.
    for (int k = 0; k < 50000; ++k) many += "k" + std::to_string(k) + " = v\n";
    EXPECT_EQ(read(many).error, "missing key: upper1");

    // Invalid UTF-8 in a value is echoed as U+FFFD, so the message stays valid text.
    EXPECT_EQ(read(with_line("delay_type", "delay_type = Tape\xFF")).error, "unknown delay_type: Tape\xEF\xBF\xBD");
    // ... and in an unknown key it changes nothing.
    EXPECT_TRUE(read(init_text() + "\xC3\x28 = 1\n"));
    // A huge number of digits.
    EXPECT_EQ(read(with_line("upper1", "upper1 = " + std::string(100000, '7'))).error,
              "upper1: number too large to fit in target type");
    // The same digits that are an error for a drawbar overflow to infinity here, as 1e39 does in
    // the float reader.
    const auto big = read(with_line("gain_db", "gain_db = " + std::string(100000, '7')));
    ASSERT_TRUE(big);
    EXPECT_EQ(big.value->gain_db, std::numeric_limits<float>::infinity());
}

TEST(UnicodeText, RepairAndTrim) {
    EXPECT_EQ(utf8_repaired("abc\xE2\x82\xAC"), "abc\xE2\x82\xAC");  // valid text unchanged
    // Byte strings with a plain letter after a \x escape are split in two where that letter could
    // be read as a hex digit, as the "b" below would be.
    EXPECT_EQ(utf8_repaired("a\xFF"
                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_repaired("\xE2\x82"), "\xEF\xBF\xBD");                              // truncated sequence: one mark
    EXPECT_EQ(utf8_repaired("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(utf8_repaired("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
    // No-break space, ideographic space, tab and paragraph separator go from the ends; the space
    // between x and y stays.
    EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80 x y\t\xE2\x80\xA9"), "x y");
    EXPECT_EQ(trim_unicode("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // the byte-order mark is not white space
    EXPECT_EQ(trim_unicode("\xE2\x80\x8B"
                           "x"),
              "\xE2\x80\x8B"
              "x");  // nor is the zero-width space
    // U+0085, the next-line control, counts as white space, so nothing is left.
    EXPECT_EQ(trim_unicode(" \xC2\x85 "), "");
}

}  // namespace
