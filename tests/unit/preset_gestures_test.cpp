// A factory preset loaded through the bridge's GUI context: the host sees each edit as one
// complete gesture (begin, value, end), in the preset's edit order, and the parameters end up
// holding the sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "bridge/core/plugin_instance.hpp"
#include "src/presets/preset_loading.hpp"
#include "src/quorle_plugin.hpp"

namespace {

using kestrune::presets::FactoryPreset;

struct RecordingHost final : bridge::core::HostNotifier {
    std::vector<std::string> calls;
    void request_main_thread_callback() noexcept override {}
    void latency_changed() override {}
    void param_gesture_begin(std::uint32_t h) override { calls.push_back("b" + std::to_string(h)); }
    void param_value_changed(std::uint32_t h, float) override { calls.push_back("v" + std::to_string(h)); }
    void param_gesture_end(std::uint32_t h) override { calls.push_back("e" + std::to_string(h)); }
};

}  // namespace

TEST(PresetGestures, FactoryLoadIsOneGesturePerEditInOrder) {
    RecordingHost host;
    auto owned = std::make_unique<quorle::QuorlePlugin>();
    quorle::QuorlePlugin& plugin = *owned;
    bridge::core::PluginInstance instance(std::move(owned), host, "0.1.0");
    auto& params = *plugin.params();

    const auto preset = FactoryPreset::Jazz;
    auto edits = quorle::presets::preset_edits(kestrune::presets::factory_preset(preset), params,
                                               static_cast<std::uint8_t>(preset));
    ASSERT_EQ(edits.size(), quorle::presets::kFactoryPresetEditCount);
    std::vector<std::string> expected;
    for (const auto& e : edits) {
        const auto h = std::to_string(instance.params().hash_at(static_cast<std::size_t>(instance.params().index_of_param(e.param.param))));
        expected.insert(expected.end(), {"b" + h, "v" + h, "e" + h});
    }
    quorle::presets::apply_param_edits(instance, std::move(edits));
    EXPECT_EQ(host.calls, expected);

    // The sound is now in the parameters: Jazz's registration and the "Preset" choice.
    EXPECT_EQ(params.preset.value(), static_cast<int>(preset));
    const int upper[9] = {8, 3, 8, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(params.upper_drawbars[static_cast<std::size_t>(k)].pos.value(), upper[k]) << k;
    EXPECT_TRUE(params.perc_on.value());
}
