// A factory preset loaded through the bridge's GUI context: the host sees each edit as one
// complete gesture (begin, value, end), in the preset's edit order, and the parameters end up
// holding the sound.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "bridge/core/plugin_instance.hpp"
#include "src/presets/preset_clipboard.hpp"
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
        const auto h = std::to_string(
            instance.params().hash_at(static_cast<std::size_t>(instance.params().index_of_param(e.param.param))));
        expected.insert(expected.end(), {"b" + h, "v" + h, "e" + h});
    }
    quorle::presets::apply_param_edits(instance, std::move(edits));
    EXPECT_EQ(host.calls, expected);

    // The sound is now in the parameters: Jazz's registration and the "Preset" choice.
    EXPECT_EQ(params.preset.value(), static_cast<int>(preset));
    const int upper[9] = {8, 3, 8, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(params.upper_drawbars[static_cast<std::size_t>(k)].pos.value(), upper[k]) << k;
    EXPECT_TRUE(params.perc_on.value());
}

// Every factory sound, loaded through the bridge as a host-facing gesture, holds exactly the
// record's values: "Init" gives the parameters' defaults bit for bit, and no other sound's
// float values are off by the normalized round trip's rounding.
TEST(PresetGestures, LoadedSoundsHoldTheRecordsValuesExactly) {
    for (std::size_t i = 0; i < kestrune::presets::kFactoryPresetCount; ++i) {
        const auto preset = static_cast<FactoryPreset>(i);
        SCOPED_TRACE(kestrune::presets::kFactoryPresets[i].name);
        RecordingHost host;
        auto owned = std::make_unique<quorle::QuorlePlugin>();
        quorle::QuorlePlugin& plugin = *owned;
        bridge::core::PluginInstance instance(std::move(owned), host, "0.1.0");
        auto& params = *plugin.params();
        // Start from the far end of every parameter the sound sets.
        auto edits = quorle::presets::preset_edits(kestrune::presets::factory_preset(preset), params,
                                                   static_cast<std::uint8_t>(preset));
        for (const auto& e : edits) e.param.param->set_normalized(e.normalized < 0.5f ? 1.0f : 0.0f);
        quorle::presets::apply_param_edits(instance, edits);
        if (preset == FactoryPreset::Init) {
            for (const auto& e : params.list_parameters()) {
                const auto* p = e.param.param;
                if (e.param.kind == bridge::params::ParamKind::Float) {
                    const auto* f = static_cast<const bridge::params::FloatParam*>(p);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(f->value()),
                              std::bit_cast<std::uint32_t>(f->default_plain()))
                        << e.id << " " << f->value() << " vs " << f->default_plain();
                } else {
                    EXPECT_EQ(p->normalized_value(), p->default_normalized()) << e.id;
                }
            }
        }
        auto snapshot = quorle::presets::preset_settings_snapshot(params);
        const auto record = kestrune::presets::factory_preset(preset);
        EXPECT_NEAR(snapshot.gain_db, record.gain_db, 1e-4f);
        snapshot.gain_db = record.gain_db;
        EXPECT_TRUE(snapshot == record);
        EXPECT_EQ(snapshot.fx, record.fx);
    }
}
