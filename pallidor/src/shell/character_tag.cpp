/*
 * Derives a descriptive tag mask from a preset's drawbar, percussion, rotary and reverb settings,
 * and turns masks back into label text. Lookups by index check the range, then run the same rules
 * on the factory record. Nothing is cached, so each query works the tags out again.
 */
#include "pallidor/src/shell/character_tag.hpp"

#include "kestrune/src/params/fx.hpp"

namespace quorle::pallidor::shell {

namespace {

constexpr int kBrightUpperSumMin = 12;  // drawbars 2 2/3' .. 1' together
constexpr float kWideReverbMixMin = 0.3f;

}  // namespace

std::string_view character_tag_label(CharacterTag tag) noexcept {
    const auto i = static_cast<std::size_t>(tag);
    return i < kCharacterTagCount ? kCharacterTagLabels[i] : std::string_view{};
}

TagSet tag_set_of(const kestrune::presets::PresetSettings& s) noexcept {
    TagSet tags = 0;
    int high_sum = 0;  // 2 2/3', 2', 1 3/5', 1 1/3', 1'
    for (std::size_t i = 4; i < 9; ++i) high_sum += s.upper[i];
    // Drawbars 3, 3, 2, 2, 2 sum to 12 and just earn Bright.
    if (high_sum >= kBrightUpperSumMin) tags |= tag_bit(CharacterTag::Bright);
    bool above_eight_foot_silent = true;  // 4' and above
    for (std::size_t i = 3; i < 9; ++i) above_eight_foot_silent = above_eight_foot_silent && s.upper[i] == 0;
    // Dark needs index 3 silent too, so a sound with only 4' raised gets neither Dark nor Bright.
    // All zeros here make high_sum 0, which keeps the two tags apart.
    if (above_eight_foot_silent) tags |= tag_bit(CharacterTag::Dark);
    if (s.perc_on && s.perc_fast) tags |= tag_bit(CharacterTag::Short);
    // Percussion that is on but not fast earns neither Short nor Sustained.
    if (!s.perc_on) tags |= tag_bit(CharacterTag::Sustained);
    const bool rotor_moving =
        s.fx.rotary_mix > 0.0f && s.fx.rotary_speed != static_cast<std::uint8_t>(kestrune::params::RotarySpeed::Stop);
    if (rotor_moving || s.fx.reverb_mix >= kWideReverbMixMin) tags |= tag_bit(CharacterTag::Wide);
    return tags;
}

TagSet preset_tag_set(std::uint8_t index) noexcept {
    // The check must precede the enum cast and the record lookup.
    if (index >= kestrune::presets::kFactoryPresetCount) return 0;
    return tag_set_of(kestrune::presets::factory_preset(static_cast<kestrune::presets::FactoryPreset>(index)));
}

TagSet preset_tags(std::span<const std::uint8_t> presets, TagSet initial) noexcept {
    TagSet out = initial;
    for (const std::uint8_t p : presets) out |= preset_tag_set(p);
    return out;
}

std::vector<std::string_view> character_tag_labels(TagSet mask) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < kCharacterTagCount; ++i) {
        if (mask & (1u << i)) out.push_back(kCharacterTagLabels[i]);
    }
    return out;
}

}  // namespace quorle::pallidor::shell
