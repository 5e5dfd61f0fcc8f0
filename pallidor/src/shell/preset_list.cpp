/*
 * Builds the preset lists the browser works with and narrows them by category, tags and search
 * words. The base order groups presets by category; the filters then keep the order of the list
 * they are given. Search compares lower-cased text on both sides, with each preset's text put
 * together afresh for each test.
 */
#include "pallidor/src/shell/preset_list.hpp"

#include "kestrune/src/presets/unicode_text.hpp"
#include "pallidor/src/shell/unicode_case.hpp"

namespace quorle::pallidor::shell {

namespace {

using kestrune::presets::kFactoryPresets;
using kestrune::presets::kPresetCategoryCount;

// Splits valid UTF-8 at White_Space code points, dropping empty words.
std::vector<std::string_view> split_words(std::string_view text) {
    // The returned words are views into `text`, so the caller must keep that string alive, as
    // preset_matches does with `needle`.
    std::vector<std::string_view> words;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length, which is why the input must be valid UTF-8: 0xC3
        // means 2 bytes, 0xE2 means 3.
        const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        char32_t c = len == 1 ? b0 : b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (kestrune::presets::is_unicode_white_space(c)) {
            // At a second space in a row `i` equals `start`, so no empty word is stored.
            if (i > start) words.push_back(text.substr(start, i - start));
            start = i + len;
        }
        i += len;
    }
    // The last word has no separator after it and is added here.
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

}  // namespace

PresetCategory preset_category(std::uint8_t index) noexcept {
    return is_factory_preset(index) ? kFactoryPresets[index].category : PresetCategory::Init;
}

std::string_view preset_name(std::uint8_t index) noexcept {
    return is_factory_preset(index) ? kFactoryPresets[index].name : std::string_view{};
}

PresetList presets_by_category(std::span<const PresetCategory> categories, std::span<const std::uint8_t> presets) {
    PresetList out;
    // Categories form the outer loop, so their order wins over list order. A category given twice
    // would list its presets twice.
    for (const PresetCategory c : categories) {
        for (const std::uint8_t p : presets) {
            if (is_factory_preset(p) && preset_category(p) == c) out.push_back(p);
        }
    }
    return out;
}

PresetList presets_by_category(std::span<const std::uint8_t> presets) {
    std::array<PresetCategory, kPresetCategoryCount> all{};
    // Relies on the category enumerators running from 0 to kPresetCategoryCount - 1 in the wanted
    // order.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<PresetCategory>(i);
    return presets_by_category(all, presets);
}

PresetList all_factory_presets() {
    PresetList out(kFactoryPresetCount);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

bool preset_matches(const BrowserFilter& filter, std::uint8_t index) {
    if (!is_factory_preset(index)) return false;
    const TagSet tags = preset_tag_set(index);
    // Every filter bit must be in `tags`. Filter 0b1001 against tags 0b1000 leaves 0b0001, so the
    // preset is rejected; filter 0 lets all through.
    if ((filter.tags & ~tags) != 0) return false;

    std::string haystack(preset_name(index));
    haystack += ' ';
    haystack += preset_category_name(preset_category(index));
    for (std::size_t bit = 0; bit < kCharacterTagCount; ++bit) {
        if (tags & (1u << bit)) {
            haystack += ' ';
            haystack += kCharacterTagLabels[bit];
        }
    }
    // Lower-cased with the same function as the search text, otherwise the byte comparison below
    // would miss matches.
    haystack = to_lower_full(haystack);

    const std::string needle = to_lower_full(filter.search);
    // All words must occur, in any order and also inside longer words: "bri" finds "bright". A
    // blank search yields no words and so passes.
    for (const std::string_view word : split_words(needle)) {
        if (haystack.find(word) == std::string::npos) return false;
    }
    return true;
}

PresetList filtered_presets(std::span<const std::uint8_t> list, const BrowserFilter& filter) {
    PresetList out;
    for (const std::uint8_t p : list) {
        // The cheap category test first: the matcher derives the tags from the whole record.
        if (filter.category != kAllCategories && static_cast<std::uint8_t>(preset_category(p)) != filter.category)
            continue;
        if (preset_matches(filter, p)) out.push_back(p);
    }
    return out;
}

PresetList search_matches(std::span<const std::uint8_t> list, const BrowserFilter& filter) {
    PresetList out;
    for (const std::uint8_t p : list) {
        if (preset_matches(filter, p)) out.push_back(p);
    }
    return out;
}

}  // namespace quorle::pallidor::shell
