// Character tags: words that describe a factory sound, computed from its settings. A tag set is
// a 16-bit mask, bit n for tag n; bits 7..15 are never set by the rules and are ignored by the
// label list.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kestrune/src/presets/factory_preset.hpp"

namespace quorle::pallidor::shell {

enum class CharacterTag : std::uint8_t {
    Bright = 0,
    Dark = 1,
    Short = 2,
    Sustained = 3,
    Evolving = 4,  // no rule sets it
    Wide = 5,
    Inharmonic = 6,  // no rule sets it
};
inline constexpr std::size_t kCharacterTagCount = 7;

using TagSet = std::uint16_t;

inline constexpr std::array<std::string_view, kCharacterTagCount> kCharacterTagLabels = {
    "Bright", "Dark", "Short", "Sustained", "Evolving", "Wide", "Inharmonic",
};

constexpr TagSet tag_bit(CharacterTag tag) noexcept { return static_cast<TagSet>(1u << static_cast<unsigned>(tag)); }
std::string_view character_tag_label(CharacterTag tag) noexcept;

// The rules applied to one record.
TagSet tag_set_of(const kestrune::presets::PresetSettings& settings) noexcept;
// The tags of factory preset `index`; 0 for an index that names no factory preset.
TagSet preset_tag_set(std::uint8_t index) noexcept;
// `initial` with the tag sets of all listed presets added.
TagSet preset_tags(std::span<const std::uint8_t> presets, TagSet initial) noexcept;
// The labels of the tags in `mask`, in tag order (views of constant text).
std::vector<std::string_view> character_tag_labels(TagSet mask);

}  // namespace quorle::pallidor::shell
