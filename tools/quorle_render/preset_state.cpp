/*
 * Looks a preset up by text, applies its edits to a parameter tree obtained for that call, and
 * serialises the tree. find_preset turns the text into a table index, the index selects the
 * preset, and DirectContext writes its edits into the tree's parameters. The edits must be applied
 * before save_state runs, or the result would lack them.
 */
#include "tools/quorle_render/preset_state.hpp"

#include "bridge/core/param_map.hpp"
#include "bridge/core/saved_state.hpp"
#include "bridge/params/value_text.hpp"
#include "kestrune/src/presets/factory_preset.hpp"
#include "src/identity.hpp"
#include "src/presets/preset_loading.hpp"

namespace quorle::tools {

namespace {

using kestrune::presets::FactoryPreset;
using kestrune::presets::kFactoryPresets;

// Applies gestures straight to the parameters: the renderer's local tree has no host.
class DirectContext final : public bridge::core::GuiContext {
public:
    void begin_set_parameter(bridge::params::ParamRef) override {}
    void set_parameter_normalized(bridge::params::ParamRef p, float normalized) override {
        p.param->set_normalized(normalized);
    }
    void end_set_parameter(bridge::params::ParamRef) override {}
};

// Names and ids are tried across the whole table before the text is read as a number, so a preset
// named "7" would win over index 7.
std::optional<std::size_t> find_preset(const std::string& name) {
    for (std::size_t i = 0; i < kFactoryPresets.size(); ++i) {
        if (bridge::params::iequals(kFactoryPresets[i].name, name) ||
            bridge::params::iequals(kFactoryPresets[i].id, name))
            return i;
    }
    if (auto n = bridge::params::parse_integer(name);
        n && *n >= 0 && *n < static_cast<std::int64_t>(kFactoryPresets.size())) {
        return static_cast<std::size_t>(*n);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> preset_state(const std::string& name) {
    const auto index = find_preset(name);
    if (!index) return std::nullopt;
    auto tree = params::params_new();
    // The table position doubles as the enum value, so kFactoryPresets must stay in FactoryPreset
    // order.
    const auto preset = static_cast<FactoryPreset>(*index);
    DirectContext context;
    presets::apply_param_edits(context, presets::preset_edits(kestrune::presets::factory_preset(preset), *tree,
                                                              static_cast<std::uint8_t>(*index)));
    const bridge::core::ParamMap map(tree->list_parameters());
    return bridge::core::save_state(map, tree->save_fields(), identity::kVersion);
}

std::vector<std::string> factory_preset_names() {
    std::vector<std::string> names;
    // Table order is kept: a name's position here is the index preset_state accepts.
    for (const auto& p : kFactoryPresets) names.emplace_back(p.name);
    return names;
}

}  // namespace quorle::tools
