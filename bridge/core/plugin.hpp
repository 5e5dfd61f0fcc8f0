// The plug-in interface the front-ends drive, and the two functions the plug-in library
// supplies to them (`plugin_identity`, `create_plugin`). Everything a host format needs
// beyond this goes through PluginInstance.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core/editor.hpp"
#include "bridge/core/events.hpp"
#include "bridge/params/param_set.hpp"

namespace bridge::core {

struct PluginIdentity {
    std::string name;
    std::string vendor;
    std::string version;
    std::string url;
    std::string email;
    std::string clap_id;
    std::string clap_description;
    std::vector<std::string> clap_features;
    std::string vst3_class_id;  // exactly 16 ASCII characters
    std::string vst3_category;
    std::string vst3_subcategories;  // joined by '|'
    std::string note_port_name;
    std::uint32_t output_channels = 2;
};

// The block's output: no audio input exists.
struct AudioOutput {
    float* const* channels = nullptr;
    std::uint32_t channel_count = 0;
    std::uint32_t frames = 0;
};

// What the audio thread may ask of the bridge during process.
class ProcessContext {
public:
    virtual ~ProcessContext() = default;
    // The transport's tempo in BPM when the host gives one.
    virtual std::optional<double> tempo() const noexcept = 0;
    // Exchanges the latency cell; when the value changed, the bridge tells the host from the
    // main thread. Wait-free.
    virtual void set_latency(std::uint32_t samples) noexcept = 0;
};

enum class ProcessStatus : std::uint8_t { Normal, KeepAlive, Error };

class Plugin {
public:
    virtual ~Plugin() = default;
    // The parameter tree; lives as long as the plug-in.
    virtual bridge::params::ParamSet& param_set() noexcept = 0;
    // Main thread (reset: the main or the audio thread), never during process.
    virtual bool initialize(float sample_rate) = 0;
    virtual void reset() = 0;
    // Audio thread. Never allocates, never blocks.
    virtual ProcessStatus process(AudioOutput& output, EventQueue& events, ProcessContext& context) noexcept = 0;
    // The host changed parameter values (a value or modulation event, a flush, a restored
    // state): the editor should show them even while no audio runs. Any thread, including the
    // audio thread: wait-free.
    virtual void host_changed_params() noexcept {}
    // Main thread: a new editor that sends its parameter gestures through `gui`; none when the
    // plug-in has no editor. The editor may outlive the plug-in object (it holds its own
    // references to the shared state).
    virtual std::unique_ptr<Editor> create_editor(GuiContext& gui) { return nullptr; }
    // Whether the plug-in has an editor, answered without making one (hosts ask as soon as they
    // create the plug-in, and making the first editor may load the editor's libraries); a later
    // create_editor may still fail.
    virtual bool has_editor() const { return false; }
};

// Supplied by the plug-in library.
const PluginIdentity& plugin_identity();
std::unique_ptr<Plugin> create_plugin();

}  // namespace bridge::core
