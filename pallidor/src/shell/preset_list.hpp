// The preset browser's lists over the factory preset indices 0..54: the category order, the
// filter and the search matcher. An index that names no factory preset matches nothing and is
// never looked up in the preset tables. GUI thread; the list operations allocate their result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrune/src/presets/factory_preset.hpp"
#include "pallidor/src/shell/character_tag.hpp"

namespace quorle::pallidor::shell {

using kestrune::presets::PresetCategory;
using PresetList = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kNoPreset = 255;
inline constexpr std::uint8_t kAllCategories = 255;
inline constexpr std::size_t kFactoryPresetCount = kestrune::presets::kFactoryPresetCount;

constexpr bool is_factory_preset(std::uint8_t index) noexcept { return index < kFactoryPresetCount; }

// The browser's filter; an empty or blank search matches everything.
struct BrowserFilter {
    std::string search;
    TagSet tags = 0;
    std::uint8_t category = kAllCategories;
};

// Category of factory preset `index`; Init for an index that names none.
PresetCategory preset_category(std::uint8_t index) noexcept;
using kestrune::presets::preset_category_name;  // the category's display text
// The display name of factory preset `index`; empty for an index that names none.
std::string_view preset_name(std::uint8_t index) noexcept;

// For each category in order, the listed presets of that category in list order.
PresetList presets_by_category(std::span<const PresetCategory> categories, std::span<const std::uint8_t> presets);
// All 13 categories over the given presets: the browser's base order.
PresetList presets_by_category(std::span<const std::uint8_t> presets);
// The indices 0..54 in index order.
PresetList all_factory_presets();

// Tags and search, not the category: every filter tag is one of the preset's, and every
// whitespace-separated word of the search occurs in the lower-cased "name category tags...".
bool preset_matches(const BrowserFilter& filter, std::uint8_t index);
// The entries of the category (all for 255) that match, in list order.
PresetList filtered_presets(std::span<const std::uint8_t> list, const BrowserFilter& filter);
// The entries that match, whatever their category, in list order.
PresetList search_matches(std::span<const std::uint8_t> list, const BrowserFilter& filter);

}  // namespace quorle::pallidor::shell
