#include "kestrune/src/presets/factory_preset.hpp"

namespace kestrune::presets {

std::string_view preset_category_name(PresetCategory category) noexcept {
    const auto i = static_cast<std::size_t>(category);
    return i < kPresetCategoryNames.size() ? kPresetCategoryNames[i] : std::string_view{};
}

std::string_view factory_preset_name(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].name : std::string_view{};
}

std::string_view factory_preset_id(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].id : std::string_view{};
}

PresetCategory factory_preset_category(FactoryPreset preset) noexcept {
    const auto i = static_cast<std::size_t>(preset);
    return i < kFactoryPresets.size() ? kFactoryPresets[i].category : PresetCategory::Init;
}

namespace {

constexpr PresetSettings init_preset() noexcept {
    PresetSettings p;
    p.upper = parse_registration("888000000");
    p.lower = parse_registration("838000000");
    p.pedal = {8, 0};
    p.perc_on = false;
    p.perc_third = true;
    p.perc_soft = false;
    p.perc_fast = true;
    p.click = 0.5f;
    p.vintage = true;
    p.key_comp = true;
    p.gain_db = 0.0f;
    p.fx = params::init_fx_settings();
    return p;
}

constexpr PresetSettings kInit = init_preset();

}  // namespace

PresetSettings factory_preset(FactoryPreset preset) noexcept {
    // Only "Init" has its record so far; the other sounds' registrations and effect settings
    // are still to be entered, and until then every sound loads as "Init".
    (void)preset;
    return kInit;
}

}  // namespace kestrune::presets
