// The format-neutral adapter around one plug-in instance. A front-end (CLAP, VST3) owns one
// PluginInstance per host instance and translates its host's calls into these.
//
// Threads: process() and the staging of a block's parameter changes run on the audio thread;
// everything else on the host's main thread, except the GuiContext operations, which run on
// the GUI thread (on Linux hosts the main thread too), and reset(), which CLAP calls on the
// audio thread. The audio thread never waits for another thread:
// - activation, deactivation and reset take the plug-in lock, which process() only tries: the
//   formats never let them overlap a block, so the try succeeds with every conforming host (a
//   host that processes during them gets silence rather than a race);
// - a state loaded while the plug-in is active is handed to the audio thread, which stores it
//   at the start of its next block (StateHandoff); saving reads the atomic values and takes no
//   lock; parameter values are atomics that any thread may set.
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
#include "bridge/core/staged_params.hpp"
#include "bridge/core/state_handoff.hpp"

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
    bool is_active() const noexcept { return active_.load(std::memory_order_relaxed); }
    void reset();
    // Drops every host modulation offset (a host's reset; starting to process keeps them).
    void clear_modulation() noexcept;

    // Audio thread, at the start of every host block and of a flush while active: stores a state
    // loaded since the last block. Wait-free.
    void begin_block() noexcept;
    // Audio thread: one part of a block. Stores the staged parameter changes first; sets
    // flush-to-zero for the call and restores the previous mode after it.
    ProcessStatus process(AudioOutput& output, EventQueue& events, std::optional<double> tempo) noexcept;

    // A block's (or a flush's) parameter changes, by index into params() (the front-end looks
    // the id up once): held until the next part is rendered or apply_staged_params() is called
    // (StagedParams). A value is clamped into 0..1; a modulation offset (normalized units) into
    // -1..1. Refused: indexes out of range, non-finite numbers, and offsets for parameters that
    // are not modulatable. Audio thread, or the main thread while inactive.
    bool stage_param_value(std::size_t index, double normalized) noexcept;
    bool stage_param_modulation(std::size_t index, double normalized_offset) noexcept;
    void apply_staged_params() noexcept;

    // A value set at once, by 31-bit id (a VST3 controller's setParamNormalized): clamps into
    // 0..1 and refuses unknown ids and non-finite values. Main thread; a state loaded before it
    // and not yet stored does not overwrite it.
    bool set_param_normalized(std::uint32_t hash, double normalized) noexcept;
    // Main thread: the value the host set, or the one a loaded state not yet stored brings.
    std::optional<double> param_normalized(std::uint32_t hash) const noexcept;
    // The value text, with the unit appended unless the host shows units on its own.
    std::optional<std::string> param_text(std::uint32_t hash, double normalized, bool with_unit = true) const;
    std::optional<double> param_from_text(std::uint32_t hash, std::string_view text) const;

    // Saved state (main thread). Saving copies the atomic values (and those of a loaded state
    // not yet stored). Loading parses and checks the text, then stores the values at once while
    // inactive, or hands them to the audio thread while active; either way every smoother is
    // reset, so that restored values take effect at once rather than gliding. The plug-in's
    // persisted fields are main-thread data that process() does not read.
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

    // Stores a checked state's values and resets every smoother: on the audio thread between
    // blocks, or on the main thread while no block can run.
    void store_state(const ParsedState& state) noexcept;

    std::unique_ptr<Plugin> plugin_;
    HostNotifier& host_;
    std::unique_ptr<ParamMap> params_;
    std::string version_;
    // Held by activation, deactivation, reset and a load while inactive; only tried by process().
    std::mutex lock_;
    // Written by activation and deactivation (main thread).
    std::atomic<bool> active_{false};
    // A state loaded while active, on its way to the audio thread; the host's reads, saves and
    // value sets meanwhile go through it (mutable: reading holds it).
    mutable StateHandoff handoff_;
    StagedParams staged_;  // audio thread
    double sample_rate_ = 44100.0;
    std::atomic<std::uint32_t> latency_{0};
    std::atomic<bool> latency_pending_{false};
};

}  // namespace bridge::core
