// One CLAP plug-in instance: the clap_plugin record handed to the host, the extension tables,
// and the translation between CLAP calls and the format-neutral PluginInstance.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/clap/clap_abi.hpp"
#include "bridge/clap/clap_gui.hpp"
#include "bridge/core/events.hpp"
#include "bridge/core/logger.hpp"
#include "bridge/core/plugin_instance.hpp"

namespace quorle::clap {

inline constexpr std::string_view kLogTarget = "quorle::clap";

void log_error(std::string_view where, std::string_view what);

// Runs `body` and turns any exception into `failure` with one log line: nothing may unwind
// across the C interface. Main-thread entry points only (the audio thread never logs).
template <class R, class F>
R guarded(std::string_view where, R failure, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        log_error(where, e.what());
    } catch (...) {
        log_error(where, "unknown exception");
    }
    return failure;
}

template <class F>
void guarded_void(std::string_view where, F&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        log_error(where, e.what());
    } catch (...) {
        log_error(where, "unknown exception");
    }
}

// CLAP values: stepped parameters (integer, boolean, enumeration) are 0..step_count, so hosts
// show and automate whole steps; continuous ones are the normalized 0..1 value.
double clap_value_of_normalized(const bridge::params::Param& param, double normalized) noexcept;
// None for a non-finite value; otherwise clamped into 0..1.
std::optional<double> normalized_of_clap_value(const bridge::params::Param& param, double value) noexcept;
// A modulation amount in CLAP value units as a normalized offset (not rounded: a stepped
// parameter rounds value plus offset); none for a non-finite amount.
std::optional<double> normalized_offset_of_clap_amount(const bridge::params::Param& param, double amount) noexcept;

const clap_plugin_descriptor& quorle_descriptor();

class ClapPlugin final : public bridge::core::HostNotifier {
public:
    explicit ClapPlugin(const clap_host* host);
    ~ClapPlugin() override;

    const clap_plugin* clap() const noexcept { return &clap_; }
    static ClapPlugin* from(const clap_plugin* plugin) noexcept {
        return plugin ? static_cast<ClapPlugin*>(plugin->plugin_data) : nullptr;
    }

    // HostNotifier
    void request_main_thread_callback() noexcept override;
    void latency_changed() override;
    void param_gesture_begin(std::uint32_t hash) override;
    void param_value_changed(std::uint32_t hash, float normalized) override;
    void param_gesture_end(std::uint32_t hash) override;

    // Used by the extension files.
    bridge::core::PluginInstance& instance() noexcept { return *instance_; }
    const clap_host* host() const noexcept { return host_; }
    const bridge::params::Param* param_of(clap_id id) const noexcept;
    // Stages one host parameter event (stored before the next part is rendered, or at the end
    // of a flush); no logging, no allocation (audio thread safe).
    void apply_param_value(const clap_event_param_value& event) noexcept;
    // Stages one host modulation event (monophonic only); same rules as apply_param_value.
    void apply_param_mod(const clap_event_param_mod& event) noexcept;
    // Stages a parameter value or modulation event; false for any other event.
    bool apply_param_event(const clap_event_header& header) noexcept;
    // Moves the editor's queued gestures to the host's output list. Never blocks: when the
    // queue is busy the gestures wait for the next call.
    void drain_gestures(const clap_output_events* out) noexcept;
    const clap_host_track_info* host_track_info() const noexcept { return host_track_info_; }
    bool processing() const noexcept { return processing_.load(std::memory_order_relaxed); }
    ClapGui& gui() noexcept { return *gui_; }

private:
    struct QueuedGesture {
        std::uint16_t type;  // gesture begin, param value or gesture end
        clap_id id;
        double value;
    };

    bool init();
    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void deactivate();
    clap_process_status process(const clap_process& process) noexcept;
    const void* extension(const char* id) const;
    void queue_gesture(const QueuedGesture& gesture);

    static bool s_init(const clap_plugin* plugin);
    static void s_destroy(const clap_plugin* plugin);
    static bool s_activate(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames,
                           std::uint32_t max_frames);
    static void s_deactivate(const clap_plugin* plugin);
    static bool s_start_processing(const clap_plugin* plugin);
    static void s_stop_processing(const clap_plugin* plugin);
    static void s_reset(const clap_plugin* plugin);
    static clap_process_status s_process(const clap_plugin* plugin, const clap_process* process);
    static const void* s_get_extension(const clap_plugin* plugin, const char* id);
    static void s_on_main_thread(const clap_plugin* plugin);

    clap_plugin clap_{};
    const clap_host* host_;
    const clap_host_params* host_params_ = nullptr;
    const clap_host_latency* host_latency_ = nullptr;
    const clap_host_state* host_state_ = nullptr;
    const clap_host_track_info* host_track_info_ = nullptr;
    std::unique_ptr<bridge::core::PluginInstance> instance_;
    // Declared after the instance so the editor closes before the plug-in goes.
    std::unique_ptr<ClapGui> gui_;
    bridge::core::EventQueue events_;
    std::atomic<bool> processing_{false};
    bool latency_notice_pending_ = false;
    // A value was set since the host last heard that the state changed: the next gesture end
    // tells it. An edit that set nothing (a click without motion) leaves the project clean.
    std::atomic<bool> edited_since_dirty_{false};

    std::mutex gestures_lock_;
    std::vector<QueuedGesture> gestures_;
};

// Extension tables, defined beside their implementations.
extern const clap_plugin_params kParamsExtension;
extern const clap_plugin_state kStateExtension;
extern const clap_plugin_audio_ports kAudioPortsExtension;
extern const clap_plugin_audio_ports_config kAudioPortsConfigExtension;
extern const clap_plugin_note_ports kNotePortsExtension;
extern const clap_plugin_latency kLatencyExtension;
extern const clap_plugin_tail kTailExtension;
extern const clap_plugin_render kRenderExtension;
extern const clap_plugin_track_info kTrackInfoExtension;
extern const clap_plugin_remote_controls kRemoteControlsExtension;

}  // namespace quorle::clap
