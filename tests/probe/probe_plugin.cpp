// A stand-in plug-in for window tests: the real front-ends (CLAP and VST3, compiled from
// bridge/) around a silent plug-in with one parameter whose editor is the TestEditor. Built
// as its own module so that the gui extension and the plug view can be tested before the
// real editor exists, and beside it afterwards.
#include <memory>

#include "bridge/core/plugin.hpp"
#include "bridge/params/param.hpp"
#include "hosts/test_editor.hpp"

namespace {

class ProbeParams final : public bridge::params::ParamSet {
public:
    bridge::params::ParamList list_parameters() override { return {bridge::params::entry(level, "level")}; }
    bridge::params::FieldMap save_fields() const override { return {}; }
    void load_fields(const bridge::params::FieldMap&) override {}

    bridge::params::FloatParam level{"Level", 0.5f, bridge::params::FloatRange::linear(0.0f, 1.0f)};
};

class ProbePlugin final : public bridge::core::Plugin {
public:
    bridge::params::ParamSet& param_set() noexcept override { return params_; }
    bool initialize(float) override { return true; }
    void reset() override {}
    bridge::core::ProcessStatus process(bridge::core::AudioOutput& output, bridge::core::EventQueue&,
                                        bridge::core::ProcessContext&) noexcept override {
        for (std::uint32_t c = 0; c < output.channel_count; ++c) {
            for (std::uint32_t i = 0; i < output.frames; ++i) output.channels[c][i] = 0.0f;
        }
        return bridge::core::ProcessStatus::Normal;
    }
    std::unique_ptr<bridge::core::Editor> create_editor(bridge::core::GuiContext&) override {
        return std::make_unique<quorle::test::TestEditor>();
    }
    bool has_editor() const override { return true; }

private:
    ProbeParams params_;
};

}  // namespace

namespace bridge::core {

const PluginIdentity& plugin_identity() {
    static const PluginIdentity id{
        .name = "Quorle Window Probe",
        .vendor = "Quorle",
        .version = "0.1.0",
        .url = "",
        .email = "",
        .clap_id = "quorle.window-probe",
        .clap_description = "Test plug-in with a plain editor window",
        .clap_features = {"instrument"},
        .vst3_class_id = "QuorleWinProbe01",
        .vst3_category = "Audio Module Class",
        .vst3_subcategories = "Instrument",
        .note_port_name = "Note Input",
        .output_channels = 2,
    };
    return id;
}

std::unique_ptr<Plugin> create_plugin() { return std::make_unique<ProbePlugin>(); }

}  // namespace bridge::core
