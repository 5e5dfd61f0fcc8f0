// The format-neutral adapter around one plug-in instance. A front-end (CLAP, VST3) owns one
// PluginInstance per host instance and translates its host's calls into these.
//
// Threads: every entry point that reaches the plug-in's processing state takes the plug-in
// lock, so the plug-in never sees two such calls at once (a state's persisted fields, which
// process never reads, are handed over outside it). process() runs on the audio thread;
// everything else on the host's main thread, except the GuiContext operations, which run on
// the GUI thread (on Linux hosts the main thread too).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/core/events.hpp"
#include "bridge/core/gui_context.hpp"
#include "bridge/core/param_map.hpp"
#include "bridge/core/plugin.hpp"

namespace bridge::core {

// What the bridge asks of the host side. Implemented by each front-end.
class HostNotifier {
public:
    virtual ~HostNotifier() = default;
    // The latency changed: call PluginInstance::on_main_thread soon, from the main thread.
    // May be called from the audio thread; must not block or allocate.
    virtual void request_main_thread_callback() noexcept = 0;
    // Tell the host on the main thread that the latency changed.
    virtual void latency_changed() = 0;
    // Parameter gestures made by the editor (GUI thread).
    virtual void param_gesture_begin(std::uint32_t hash) = 0;
    virtual void param_value_changed(std::uint32_t hash, float normalized) = 0;
    virtual void param_gesture_end(std::uint32_t hash) = 0;
};

class PluginInstance final : public GuiContext {
public:
    // `version` goes into every saved state.
    PluginInstance(std::unique_ptr<Plugin> plugin, HostNotifier& host, std::string version);
    ~PluginInstance() override;

    const ParamMap& params() const noexcept { return *params_; }
    Plugin& plugin() noexcept { return *plugin_; }

    // Lifecycle (main thread).
    bool activate(double sample_rate);
    void deactivate();
    bool is_active() const noexcept { return active_; }
    void reset();
    // Drops every host modulation offset (a host's reset; starting to process keeps them).
    void clear_modulation() noexcept;

    // Audio thread: sets flush-to-zero for the call and restores the previous mode after it.
    ProcessStatus process(AudioOutput& output, EventQueue& events, std::optional<double> tempo) noexcept;

    // Host parameter access by 31-bit id. Setting clamps into 0..1 and refuses unknown ids and
    // non-finite values.
    bool set_param_normalized(std::uint32_t hash, double normalized) noexcept;
    // A host's modulation offset in normalized units, clamped into -1..1; refused for unknown
    // ids, non-finite offsets and parameters that are not modulatable. Audio-thread safe.
    bool set_param_modulation(std::uint32_t hash, double normalized_offset) noexcept;
    std::optional<double> param_normalized(std::uint32_t hash) const noexcept;
    // The value text, with the unit appended unless the host shows units on its own.
    std::optional<std::string> param_text(std::uint32_t hash, double normalized, bool with_unit = true) const;
    std::optional<double> param_from_text(std::uint32_t hash, std::string_view text) const;

    // Saved state (main thread). The plug-in lock is held only to copy the values (save) or to
    // store them (load); formatting and parsing run outside it, so process() never waits for
    // them. The plug-in's persisted fields are read and handed over outside the lock: they are
    // main-thread data that process() does not read.
    std::string save_state();
    bool load_state(std::string_view json);

    // Latency as last reported by the plug-in.
    std::uint32_t latency() const noexcept { return latency_.load(std::memory_order_relaxed); }
    // Main thread, after request_main_thread_callback: forwards a pending latency change.
    void on_main_thread();

    // GuiContext (GUI thread).
    void begin_set_parameter(bridge::params::ParamRef param) override;
    void set_parameter_normalized(bridge::params::ParamRef param, float normalized) override;
    void end_set_parameter(bridge::params::ParamRef param) override;

private:
    class Context;

    std::unique_ptr<Plugin> plugin_;
    HostNotifier& host_;
    std::unique_ptr<ParamMap> params_;
    std::string version_;
    mutable std::mutex lock_;
    bool active_ = false;
    double sample_rate_ = 44100.0;
    std::atomic<std::uint32_t> latency_{0};
    std::atomic<bool> latency_pending_{false};
};

}  // namespace bridge::core
