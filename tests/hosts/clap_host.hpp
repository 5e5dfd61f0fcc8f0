// A small CLAP host for tests: loads a built .clap the way a DAW does and drives one plug-in
// instance through creation, activation, processing, parameters and state, recording what
// the plug-in asks of the host.
//
//   auto lib = ClapLibrary::open(QUORLE_CLAP_PATH);
//   auto plugin = ClapInstance::create(*lib);           // first descriptor
//   plugin->activate(48000, 1, 1024);
//   plugin->start_processing();
//   ClapEvents ev; ev.note_on(0, 60, 0.8);
//   auto block = plugin->process(256, ev);              // block.out[channel][frame]
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/clap/clap_abi.hpp"
#include "hosts/run_loop.hpp"

namespace quorle::test {

namespace abi = quorle::clap;

// The loaded library: loaded as hosts load it, entry version check, init; deinit and dlclose on destruction.
class ClapLibrary {
public:
    // None, with the reason in `error`, when loading fails at any step.
    static std::unique_ptr<ClapLibrary> open(const std::string& path, std::string* error = nullptr);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const abi::clap_plugin_entry& entry() const { return *entry_; }
    const void* get_factory(const char* id) const;
    const abi::clap_plugin_factory* plugin_factory() const;
    std::vector<const abi::clap_plugin_descriptor*> descriptors() const;
    const std::string& path() const { return path_; }

private:
    ClapLibrary() = default;
    void* handle_ = nullptr;
    const abi::clap_plugin_entry* entry_ = nullptr;
    bool initialized_ = false;
    std::string path_;
};

// Any core event, stored by value so event lists can be built and copied freely.
union ClapAnyEvent {
    abi::clap_event_header header;
    abi::clap_event_note note;
    abi::clap_event_note_expression expression;
    abi::clap_event_param_value param_value;
    abi::clap_event_param_mod param_mod;
    abi::clap_event_param_gesture gesture;
    abi::clap_event_transport transport;
    abi::clap_event_midi midi;
    abi::clap_event_midi2 midi2;
};

// Input events of one block (or one flush), in the order added; add them time-ordered, as
// hosts must.
class ClapEvents {
public:
    ClapEvents& note_on(std::uint32_t time, std::int16_t key, double velocity, std::int16_t channel = 0,
                        std::int16_t port = 0);
    ClapEvents& note_off(std::uint32_t time, std::int16_t key, double velocity = 0.0, std::int16_t channel = 0,
                         std::int16_t port = 0);
    ClapEvents& choke(std::uint32_t time, std::int16_t key, std::int16_t channel = 0);
    ClapEvents& midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                     std::uint16_t port = 0);
    ClapEvents& param_value(std::uint32_t time, abi::clap_id id, double value);
    ClapEvents& param_mod(std::uint32_t time, abi::clap_id id, double amount);
    ClapEvents& note_expression(std::uint32_t time, std::int32_t expression, std::int16_t key, double value);
    ClapEvents& add(const ClapAnyEvent& event);

    std::size_t size() const { return events_.size(); }
    const std::vector<ClapAnyEvent>& events() const { return events_; }
    // A clap_input_events view; valid while this object lives and is not changed.
    const abi::clap_input_events* input() const;

private:
    std::vector<ClapAnyEvent> events_;
    mutable abi::clap_input_events list_{};
};

// Where the plug-in stood when it called back into the host.
enum class ClapPhase : std::uint8_t {
    Creating,      // inside the factory's create_plugin: no host callback allowed
    Initializing,  // inside init
    Inactive,
    Activating,  // inside activate ("being-activated")
    Active,
    Deactivating,  // inside deactivate
};

// One call the plug-in made into the host: which callback, from which thread, in which state.
struct ClapHostCall {
    std::string name;  // "latency.changed", "params.request_flush", ...
    bool main_thread = false;
    bool audio_thread = false;  // inside process, on the thread running it
    ClapPhase phase = ClapPhase::Inactive;
    bool processing = false;
    std::uint32_t flags = 0;  // params.rescan's flags
};

// The CLAP thread and state rule `call` breaks, or none. Every callback the test host offers
// is checked: [thread-safe] ones anywhere; latency.changed only [main-thread & being-activated];
// params.rescan, params.clear, state.mark_dirty, track_info.get and the timer and descriptor
// registrations on the [main-thread], a full rescan only while not active;
// params.request_flush [thread-safe, !audio-thread]; no callback at all during create_plugin.
std::optional<std::string> clap_rule_broken(const ClapHostCall& call);
// The broken rules recorded by every instance since the last call, one line each; emptied.
std::vector<std::string> take_clap_rule_violations();

// What the plug-in asked of the host.
struct ClapHostRecord {
    std::atomic<int> request_callback{0};
    std::atomic<int> request_restart{0};
    std::atomic<int> request_process{0};
    std::atomic<int> latency_changed{0};
    std::atomic<int> params_rescan{0};
    std::atomic<int> params_clear{0};
    std::atomic<int> params_request_flush{0};
    std::atomic<int> state_mark_dirty{0};
    std::atomic<int> track_info_get{0};
    std::vector<std::string> log_lines;  // main thread only
    // Every host callback, in order; read with calls().
    std::vector<ClapHostCall> calls() const {
        std::lock_guard lock(calls_lock);
        return calls_made;
    }
    mutable std::mutex calls_lock;
    std::vector<ClapHostCall> calls_made;  // guarded by calls_lock
};

struct ClapParamInfo {
    abi::clap_id id = 0;
    std::uint32_t flags = 0;
    std::string name;
    std::string module;
    double min = 0.0;
    double max = 0.0;
    double default_value = 0.0;

    bool has(std::uint32_t flag) const { return (flags & flag) == flag; }
};

struct ClapBlock {
    abi::clap_process_status status = abi::kClapProcessError;
    std::vector<std::vector<float>> out;  // [channel][frame]
    std::vector<ClapAnyEvent> out_events;
};

struct ClapHostOptions {
    bool offer_track_info = true;
    bool offer_latency = true;
    bool offer_params = true;
    bool offer_state = true;
    bool offer_timer_support = true;
    // Windows has no file descriptors to watch: hosts there offer no posix-fd-support.
#if defined(_WIN32)
    bool offer_posix_fd_support = false;
#else
    bool offer_posix_fd_support = true;
#endif
};

// The editor as the host last saw it.
struct ClapGuiRecord {
    int resize_requests = 0;
    int timers_registered = 0;
    int timers_unregistered = 0;
    int fds_registered = 0;
    int fds_unregistered = 0;
    std::uint32_t last_timer_period_ms = 0;
};

// One plug-in instance with its host record. Destruction deactivates and destroys it.
class ClapInstance {
public:
    // None when the factory refuses (unknown id) or init fails. An empty id picks the first
    // descriptor.
    static std::unique_ptr<ClapInstance> create(const ClapLibrary& library, const std::string& plugin_id = {},
                                                ClapHostOptions options = {});
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const abi::clap_plugin* plugin() const { return plugin_; }
    const abi::clap_host* host() const { return &host_; }
    ClapHostRecord& record() { return record_; }

    template <class T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }

    bool activate(double sample_rate = 48000.0, std::uint32_t min_frames = 1, std::uint32_t max_frames = 1024);
    void deactivate();
    bool active() const { return active_; }
    bool start_processing();
    void stop_processing();
    void reset();

    // One block into freshly allocated output (pre-filled with `fill`, to catch unwritten
    // samples). With a tempo, a transport event carrying it is passed.
    ClapBlock process(std::uint32_t frames, const ClapEvents& events = {}, std::optional<double> tempo = {},
                      float fill = 0.0f);
    // The params flush, outside processing; returns the output events.
    std::vector<ClapAnyEvent> flush(const ClapEvents& events = {});
    // Calls on_main_thread once for every request_callback seen since the last call.
    int run_main_thread_callbacks();

    std::vector<ClapParamInfo> params() const;
    std::optional<ClapParamInfo> param(abi::clap_id id) const;
    std::optional<double> param_value(abi::clap_id id) const;
    std::optional<std::string> value_to_text(abi::clap_id id, double value) const;
    std::optional<double> text_to_value(abi::clap_id id, const std::string& text) const;

    // ---- editor (gui, timer-support, posix-fd-support) ----
    // Whether the plug-in offers the gui extension.
    bool has_gui() const;
    // The platform's window API: "x11", or "win32" on Windows.
    static const char* window_api();
    // create(window_api(), embedded), set_scale, get_size, set_parent(parent: an X11 window id
    // or an HWND), show; false (with the failing step in `error`) when any of them fails. Timers
    // and descriptors the plug-in registers run on run_loop(); on Windows, where the editor's
    // window drives itself, run_loop() also dispatches the thread's window messages.
    bool gui_open(std::uintptr_t parent_window, double scale = 1.0, std::string* error = nullptr);
    // hide and destroy; safe when nothing is open.
    void gui_close();
    bool gui_is_open() const { return gui_created_; }
    // Forgets an open editor, so destruction destroys the plug-in without gui.destroy (as a
    // careless host would).
    void forget_gui() { gui_created_ = false; }
    // get_size, in physical pixels.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> gui_size() const;
    bool gui_set_size(std::uint32_t width, std::uint32_t height);
    TestRunLoop& run_loop() { return run_loop_; }
    const ClapGuiRecord& gui_record() const { return gui_record_; }

    // The stream accepts or returns at most `chunk` bytes per call, like hosts that work in
    // pieces.
    std::optional<std::vector<std::uint8_t>> save_state(std::size_t chunk = SIZE_MAX) const;
    bool load_state(const std::vector<std::uint8_t>& bytes, std::size_t chunk = SIZE_MAX) const;

private:
    ClapInstance() = default;
    static const void* host_get_extension(const abi::clap_host* host, const char* id);
    static ClapInstance& of(const abi::clap_host* host);

    abi::clap_host host_{};
    ClapHostOptions options_;
    ClapHostRecord record_;
    const abi::clap_plugin* plugin_ = nullptr;
    // Records a host callback made now, and any rule it breaks.
    void note_call(const char* name, std::uint32_t flags = 0);

    bool active_ = false;
    std::atomic<bool> processing_{false};
    std::atomic<ClapPhase> phase_{ClapPhase::Creating};
    std::atomic<bool> in_process_{false};
    std::atomic<std::thread::id> audio_thread_{};
    std::thread::id main_thread_;
    int callbacks_served_ = 0;
    TestRunLoop run_loop_;
    ClapGuiRecord gui_record_;
    bool gui_created_ = false;
};

// 8-byte little-endian length prefix followed by `payload`: the state stream layout.
std::vector<std::uint8_t> clap_state_bytes(const std::string& payload);
// The payload of a state stream written by the plug-in; none if it is not one.
std::optional<std::string> clap_state_payload(const std::vector<std::uint8_t>& bytes);

}  // namespace quorle::test
