// The preset browser's lists: category order, character tags from the sound records, and the
// search matcher with its Unicode case folding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pallidor/src/shell/character_tag.hpp"
#include "pallidor/src/shell/preset_list.hpp"
#include "pallidor/src/shell/unicode_case.hpp"

namespace {

using namespace quorle::pallidor::shell;
using kestrune::presets::PresetCategory;

const PresetList kBaseOrder = {0,  21, 43, 44, 9,  31, 34, 46, 54, 1,  2,  3,  4,  5,  6,  7,  8,  10, 11,
                               12, 13, 14, 15, 16, 19, 20, 22, 23, 24, 26, 27, 39, 41, 42, 45, 47, 48, 49,
                               50, 28, 36, 37, 18, 38, 17, 30, 40, 52, 29, 53, 25, 32, 33, 35, 51};

PresetList base() { return presets_by_category(all_factory_presets()); }

BrowserFilter search(std::string text) {
    BrowserFilter f;
    f.search = std::move(text);
    return f;
}

TEST(BrowserPresetOrder, CategoryOrderAndCounts) {
    EXPECT_EQ(base(), kBaseOrder);

    // Presets per category 0..12; Percussion and Vocal hold none.
    const std::size_t expected[13] = {1, 3, 5, 30, 1, 2, 0, 2, 1, 0, 3, 2, 5};
    for (std::uint8_t c = 0; c < 13; ++c) {
        BrowserFilter f;
        f.category = c;
        EXPECT_EQ(filtered_presets(base(), f).size(), expected[c]) << "category " << int(c);
    }
    BrowserFilter bass;
    bass.category = static_cast<std::uint8_t>(PresetCategory::Bass);
    EXPECT_EQ(filtered_presets(base(), bass), (PresetList{21, 43, 44}));
}

TEST(BrowserPresetOrder, CategorySequenceDecidesWhatIsListed) {
    const std::vector<std::uint8_t> presets = {9, 21, 2, 43};
    const std::vector<PresetCategory> cats = {PresetCategory::Lead, PresetCategory::Bass, PresetCategory::Lead};
    // A category given twice lists its presets twice; Keys is not asked for, so Jazz is left out.
    EXPECT_EQ(presets_by_category(cats, presets), (PresetList{9, 21, 43, 9}));
}

TEST(BrowserPresetOrder, IndicesOutsideTheTableNameNothing) {
    const std::vector<std::uint8_t> presets = {55, 200, 254, 255, 3};
    EXPECT_EQ(presets_by_category(presets), (PresetList{3}));
    EXPECT_EQ(preset_category(55), PresetCategory::Init);
    EXPECT_EQ(preset_name(255), "");
    EXPECT_EQ(preset_tag_set(99), 0);
    EXPECT_FALSE(preset_matches(BrowserFilter{}, 55));
    EXPECT_FALSE(preset_matches(BrowserFilter{}, 255));
}

// Tags worked out by hand from the sound table: drawbars 2 2/3'..1' summing to 12 or more are
// Bright, silent 4'..1' Dark, fast percussion Short, no percussion Sustained.
TEST(BrowserCharacterTags, RulesOverFactorySounds) {
    struct Case {
        std::uint8_t preset;
        TagSet organ_tags;  // without Wide
    };
    const TagSet bright = tag_bit(CharacterTag::Bright), dark = tag_bit(CharacterTag::Dark),
                 short_ = tag_bit(CharacterTag::Short), sustained = tag_bit(CharacterTag::Sustained);
    const Case cases[] = {
        {0, dark | sustained},     // Init 888000000, no percussion
        {1, bright | sustained},   // Full Organ 888888888
        {2, dark | short_},        // Jazz 838000000, percussion fast
        {3, sustained},            // Blues 888400000: 4' set, highs 0
        {4, 0},                    // Gospel: percussion on, slow: neither Short nor Sustained
        {9, bright | short_},      // Bright Lead 800000888: highs 24
        {14, bright | sustained},  // Ballpark 808808008: highs 16, 4' set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preset_tag_set(c.preset) & ~tag_bit(CharacterTag::Wide), c.organ_tags) << int(c.preset);
    }
}

TEST(BrowserCharacterTags, WideFromRotorOrReverb) {
    kestrune::presets::PresetSettings s = kestrune::presets::factory_preset(kestrune::presets::FactoryPreset::Init);
    const TagSet wide = tag_bit(CharacterTag::Wide);
    s.fx.rotary_mix = 1.0f;
    s.fx.rotary_speed = 1;
    s.fx.reverb_mix = 0.0f;
    EXPECT_TRUE(tag_set_of(s) & wide);
    s.fx.rotary_speed = 0;  // stopped rotor
    EXPECT_FALSE(tag_set_of(s) & wide);
    s.fx.reverb_mix = 0.3f;
    EXPECT_TRUE(tag_set_of(s) & wide);
    s.fx.reverb_mix = 0.29f;
    s.fx.rotary_speed = 2;
    s.fx.rotary_mix = 0.0f;  // a fast rotor nobody hears
    EXPECT_FALSE(tag_set_of(s) & wide);
}

TEST(BrowserCharacterTags, EvolvingAndInharmonicAreNeverCarried) {
    const PresetList all = all_factory_presets();
    const TagSet carried = preset_tags(all, 0);
    EXPECT_EQ(carried & tag_bit(CharacterTag::Evolving), 0);
    EXPECT_EQ(carried & tag_bit(CharacterTag::Inharmonic), 0);
    EXPECT_EQ(preset_tags({}, 0x40), 0x40);

    BrowserFilter f;
    f.tags = tag_bit(CharacterTag::Evolving);
    EXPECT_TRUE(filtered_presets(base(), f).empty());
}

TEST(BrowserCharacterTags, LabelsInTagOrder) {
    EXPECT_TRUE(character_tag_labels(0).empty());
    EXPECT_EQ(character_tag_labels(0x41), (std::vector<std::string_view>{"Bright", "Inharmonic"}));
    EXPECT_EQ(character_tag_labels(0xFF7F).size(), 7u);  // bits 7..15 ignored
    EXPECT_EQ(character_tag_labels(0x7F).back(), "Inharmonic");
}

TEST(BrowserSearch, CategoryNameAndCaseInsensitive) {
    BrowserFilter keys;
    keys.category = static_cast<std::uint8_t>(PresetCategory::Keys);
    const PresetList all_keys = filtered_presets(base(), keys);
    EXPECT_EQ(search_matches(base(), search("keys")), all_keys);
    EXPECT_EQ(search_matches(base(), search("KEYS")), all_keys);
}

TEST(BrowserSearch, WordsInAnyOrderAndPartWords) {
    const PresetList a = search_matches(base(), search("bright lead"));
    EXPECT_EQ(a, search_matches(base(), search("  LEAD\tbright ")));
    // Bright Lead by name; the other leads by their Bright tag.
    EXPECT_EQ(a, (PresetList{9, 31, 34, 46}));

    const PresetList sustain = search_matches(base(), search("sustain"));
    BrowserFilter tag;
    tag.tags = tag_bit(CharacterTag::Sustained);
    EXPECT_EQ(sustain, search_matches(base(), tag));
    EXPECT_FALSE(sustain.empty());
}

TEST(BrowserSearch, BlankSearchMatchesEverythingAndNonsenseNothing) {
    EXPECT_EQ(search_matches(base(), search("")).size(), 55u);
    EXPECT_EQ(search_matches(base(), search(" \t\u3000")).size(), 55u);  // ideographic space too
    // "zz" is in Jazz, Soul Jazz and Fuzz Lead; "zzz" is in nothing.
    EXPECT_EQ(search_matches(base(), search("zz")), (PresetList{31, 2, 10}));
    EXPECT_TRUE(search_matches(base(), search("zzz")).empty());
    EXPECT_TRUE(filtered_presets(base(), search("zzz")).empty());
}

TEST(BrowserSearch, CategoryFilterIgnoredBySearchMatches) {
    BrowserFilter f;
    f.category = static_cast<std::uint8_t>(PresetCategory::Bass);
    EXPECT_EQ(search_matches(base(), f).size(), 55u);
    f.category = static_cast<std::uint8_t>(PresetCategory::Vocal);
    EXPECT_TRUE(filtered_presets(base(), f).empty());
}

TEST(UnicodeCase, FullMappings) {
    struct Case {
        const char* in;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"Soul Jazz", "soul jazz", "SOUL JAZZ"},
        {"Straße", "straße", "STRASSE"},                       // ß upper-cases to two letters
        {"\u0130stanbul", "i\u0307stanbul", "\u0130STANBUL"},  // İ lower-cases to i + dot
        {"\u1E9E", "\u00DF", "\u1E9E"},                        // capital sharp s
        {"ﬁne", "ﬁne", "FINE"},                                // ligature fi
        {"\u038C\u03A3\u039F\u03A3", "\u03CC\u03C3\u03BF\u03C2",
         "\u038C\u03A3\u039F\u03A3"},                         // final sigma at the end only
        {"\u03A3", "\u03C3", "\u03A3"},                       // alone: not final
        {"\u0391\u03A3.", "\u03B1\u03C2.", "\u0391\u03A3."},  // "." is case-ignorable
        {"Ǆ", "ǆ", "Ǆ"},
        {"\xFF"
         "A",
         "\uFFFD"
         "a",
         "\uFFFD"
         "A"},  // invalid byte read as U+FFFD
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_lower_full(c.in), c.lower) << c.in;
        EXPECT_EQ(to_upper_full(c.in), c.upper) << c.in;
    }
}

TEST(UnicodeCase, SearchFoldsBothSides) {
    // "İ" in a search lower-cases exactly as it would in a name: "i" plus a combining dot,
    // so it does not match a plain "i".
    EXPECT_TRUE(search_matches(base(), search("\u0130ndustrial")).empty());
    EXPECT_EQ(search_matches(base(), search("INDUSTRİAL")).size(), 0u);
    EXPECT_EQ(search_matches(base(), search("ındustrial")).size(), 0u);  // dotless i stays
    EXPECT_EQ(search_matches(base(), search("INDUSTRIAL")), (PresetList{51}));
}

}  // namespace
