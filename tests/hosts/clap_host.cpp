/*
 * Plays the host for a built CLAP plug-in: loads its library, runs one instance through its life
 * cycle and records what it calls back. The clap_host table handed to create_plugin carries the
 * instance's address in host_data, which is how the captureless callbacks find their ClapInstance.
 * They report to note_call, which stamps the call with phase and thread, checks it against CLAP's
 * rules and files breaches in a process-wide list. Events go in through ClapEvents and come back
 * through OutputList, both as ClapAnyEvent. The calls run create, activate, start_processing,
 * process; the destructor unwinds what is left. An instance runs the library's code until
 * destroyed, so the library must outlive it.
 */
#include "hosts/clap_host.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "hosts/shared_library.hpp"

namespace quorle::test {

using namespace quorle::clap;

// ---- library -------------------------------------------------------------------------------

std::unique_ptr<ClapLibrary> ClapLibrary::open(const std::string& path, std::string* error) {
    // Passes on the reason if the caller wants one. The early return also destroys `lib`, so a
    // library that was already loaded is unloaded again.
    auto fail = [&](const std::string& why) -> std::unique_ptr<ClapLibrary> {
        if (error) *error = why;
        return nullptr;
    };
    std::unique_ptr<ClapLibrary> lib(new ClapLibrary());
    lib->path_ = path;
    std::string why;
    lib->handle_ = load_library(path, &why);
    if (!lib->handle_) return fail(why);
    lib->entry_ = static_cast<const clap_plugin_entry*>(library_symbol(lib->handle_, "clap_entry"));
    if (!lib->entry_) return fail("no clap_entry symbol");
    // The major number alone decides: a plug-in built against any 1.x version is accepted.
    if (lib->entry_->clap_version.major != 1) return fail("incompatible CLAP major version");
    if (!lib->entry_->init || !lib->entry_->deinit || !lib->entry_->get_factory) return fail("incomplete entry");
    if (!lib->entry_->init(path.c_str())) return fail("entry init failed");
    // Set after init has succeeded, because the destructor pairs deinit with it and must not call
    // deinit on an entry that refused to start.
    lib->initialized_ = true;
    return lib;
}

// deinit is code inside the library, so it has to run before the library is unloaded.
ClapLibrary::~ClapLibrary() {
    if (initialized_) entry_->deinit();
    unload_library(handle_);
}

const void* ClapLibrary::get_factory(const char* id) const { return entry_->get_factory(id); }

const clap_plugin_factory* ClapLibrary::plugin_factory() const {
    return static_cast<const clap_plugin_factory*>(get_factory(kClapPluginFactoryId));
}

// Empty when the library has no plug-in factory. The pointers lead into the plug-in's own data and
// are good while this library stays loaded.
std::vector<const clap_plugin_descriptor*> ClapLibrary::descriptors() const {
    std::vector<const clap_plugin_descriptor*> out;
    const auto* f = plugin_factory();
    if (!f) return out;
    const std::uint32_t n = f->get_plugin_count(f);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(f->get_plugin_descriptor(f, i));
    return out;
}

// ---- events --------------------------------------------------------------------------------

namespace {

// `size` is that of the concrete event struct, not of ClapAnyEvent, so a reader knows how many
// bytes belong to the event. The last field, 0, leaves the event flags clear.
clap_event_header header_of(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return clap_event_header{size, time, kClapCoreEventSpaceId, type, 0};
}

// Clears the whole storage as bytes, so whatever the event filled in afterwards does not cover
// still reads as zero.
ClapAnyEvent zeroed() {
    ClapAnyEvent e;
    std::memset(&e, 0, sizeof(e));
    return e;
}

}  // namespace

// Appends without sorting. CLAP expects the input list in ascending time, so a valid block needs
// its events added in that order.
ClapEvents& ClapEvents::add(const ClapAnyEvent& event) {
    events_.push_back(event);
    return *this;
}

// The -1 is the note id, CLAP's wildcard: the note is identified by port, channel and key alone.
ClapEvents& ClapEvents::note_on(std::uint32_t time, std::int16_t key, double velocity, std::int16_t channel,
                                std::int16_t port) {
    auto e = zeroed();
    e.note = {header_of(sizeof(clap_event_note), time, kClapEventNoteOn), -1, port, channel, key, velocity};
    return add(e);
}

ClapEvents& ClapEvents::note_off(std::uint32_t time, std::int16_t key, double velocity, std::int16_t channel,
                                 std::int16_t port) {
    auto e = zeroed();
    e.note = {header_of(sizeof(clap_event_note), time, kClapEventNoteOff), -1, port, channel, key, velocity};
    return add(e);
}

// Goes to port 0. The velocity is a filler, since CLAP ignores it for a choke.
ClapEvents& ClapEvents::choke(std::uint32_t time, std::int16_t key, std::int16_t channel) {
    auto e = zeroed();
    e.note = {header_of(sizeof(clap_event_note), time, kClapEventNoteChoke), -1, 0, channel, key, 0.0};
    return add(e);
}

// The channel sits in the low four bits of `status`: 0x91 is a note-on for the second channel.
// `port` is the separate CLAP note port.
ClapEvents& ClapEvents::midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                             std::uint16_t port) {
    auto e = zeroed();
    e.midi.header = header_of(sizeof(clap_event_midi), time, kClapEventMidi);
    e.midi.port_index = port;
    e.midi.data[0] = status;
    e.midi.data[1] = data1;
    e.midi.data[2] = data2;
    return add(e);
}

// The null cookie makes the plug-in find the parameter by id. The four -1 values (note id, port,
// channel, key) address the parameter as a whole rather than one note.
ClapEvents& ClapEvents::param_value(std::uint32_t time, clap_id id, double value) {
    auto e = zeroed();
    e.param_value = {
        header_of(sizeof(clap_event_param_value), time, kClapEventParamValue), id, nullptr, -1, -1, -1, -1, value};
    return add(e);
}

// `amount` is an offset on top of the parameter's value, which itself stays as it was. The
// wildcards are those of param_value.
ClapEvents& ClapEvents::param_mod(std::uint32_t time, clap_id id, double amount) {
    auto e = zeroed();
    e.param_mod = {
        header_of(sizeof(clap_event_param_mod), time, kClapEventParamMod), id, nullptr, -1, -1, -1, -1, amount};
    return add(e);
}

ClapEvents& ClapEvents::note_expression(std::uint32_t time, std::int32_t expression, std::int16_t key, double value) {
    auto e = zeroed();
    e.expression = {header_of(sizeof(clap_event_note_expression), time, kClapEventNoteExpression),
                    expression,
                    -1,
                    0,
                    0,
                    key,
                    value};
    return add(e);
}

// The list is refilled on each call so that `ctx` names this object even after a ClapEvents was
// copied or moved. The result, and the event pointers got from it, hold while this object lives
// and nothing is added to it.
const clap_input_events* ClapEvents::input() const {
    list_.ctx = const_cast<ClapEvents*>(this);
    list_.size = [](const clap_input_events* l) -> std::uint32_t {
        return static_cast<std::uint32_t>(static_cast<const ClapEvents*>(l->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events* l, std::uint32_t i) -> const clap_event_header* {
        const auto& ev = static_cast<const ClapEvents*>(l->ctx)->events_;
        // An index past the end yields null instead of reading outside the vector.
        return i < ev.size() ? &ev[i].header : nullptr;
    };
    return &list_;
}

namespace {

// Collects the events the plug-in sends. They are copied because the plug-in's own event need not
// outlast the try_push call. `ctx` holds this object's address, so an OutputList must stay where
// it was built.
struct OutputList {
    clap_output_events list{};
    std::vector<ClapAnyEvent> events;

    OutputList() {
        list.ctx = this;
        list.try_push = [](const clap_output_events* l, const clap_event_header* h) -> bool {
            // Below the header size the event could not be identified; above ClapAnyEvent's size
            // the memcpy would run past `e`. Both are refused with false.
            if (!h || h->size > sizeof(ClapAnyEvent) || h->size < sizeof(clap_event_header)) return false;
            auto e = zeroed();
            std::memcpy(&e, h, h->size);
            static_cast<OutputList*>(l->ctx)->events.push_back(e);
            return true;
        };
    }
};

}  // namespace

// ---- thread and state rules --------------------------------------------------------------

namespace {

// The list belongs to the process rather than to an instance, so a breach made while an instance
// is being destroyed can still be collected afterwards.
std::mutex g_violations_lock;
std::vector<std::string> g_violations;  // guarded by g_violations_lock

// The phrases complete "plug-in ..." in the message that note_call builds.
const char* phase_name(ClapPhase phase) {
    switch (phase) {
        case ClapPhase::Creating:
            return "in create_plugin";
        case ClapPhase::Initializing:
            return "in init";
        case ClapPhase::Inactive:
            return "inactive";
        case ClapPhase::Activating:
            return "in activate";
        case ClapPhase::Active:
            return "active";
        case ClapPhase::Deactivating:
            return "in deactivate";
    }
    return "?";
}

}  // namespace

// Returns the rule that was broken, or nothing if the call was allowed. It judges by the fields of
// `call` alone, so it needs no running plug-in.
std::optional<std::string> clap_rule_broken(const ClapHostCall& call) {
    // Checked ahead of the rules by name: during create_plugin even a thread-safe call such as
    // request_callback is a breach.
    if (call.phase == ClapPhase::Creating) return "no host callback may be made during create_plugin";
    const std::string_view n = call.name;
    // process runs on whichever thread calls it, often the one that created the instance. A
    // callback made from there has both flags set and counts as an audio-thread call, so
    // main-thread rules refuse it.
    const bool main = call.main_thread && !call.audio_thread;
    if (n == "latency.changed") {
        // Being on the main thread is not enough: a call from an already active plug-in is a
        // breach too, as the latency may change only inside activate.
        if (!main || call.phase != ClapPhase::Activating) return "[main-thread & being-activated]";
        return std::nullopt;
    }
    if (n == "params.rescan") {
        if (!main) return "[main-thread]";
        // The flag means the parameter list itself may have changed, which needs a plug-in that is
        // not active; init counts as such. Rescans without it pass in other phases as well.
        if ((call.flags & kClapParamRescanAll) && call.phase != ClapPhase::Inactive &&
            call.phase != ClapPhase::Initializing)
            return "CLAP_PARAM_RESCAN_ALL only while the plug-in is not active";
        return std::nullopt;
    }
    if (n == "params.request_flush") {
        // Tests for the audio thread rather than for `main`, so a request from a worker thread is
        // allowed.
        if (call.audio_thread) return "[thread-safe, !audio-thread]";
        return std::nullopt;
    }
    if (n == "params.clear" || n == "state.mark_dirty" || n == "track_info.get" || n.starts_with("timer_support.") ||
        n.starts_with("posix_fd_support.")) {
        if (!main) return "[main-thread]";
        return std::nullopt;
    }
    // get_extension, request_restart, request_process, request_callback, log, thread_check
    // and the gui callbacks (embedded only, so never "floating") are [thread-safe].
    return std::nullopt;
}

// Empties the list while handing it over, so a breach is reported once and does not spill into the
// next test.
std::vector<std::string> take_clap_rule_violations() {
    std::lock_guard lock(g_violations_lock);
    return std::exchange(g_violations, {});
}

// Callbacks run this before doing their own work, so that a call is on record whatever its
// outcome.
void ClapInstance::note_call(const char* name, std::uint32_t flags) {
    ClapHostCall call;
    call.name = name;
    call.main_thread = std::this_thread::get_id() == main_thread_;
    // A thread is the audio thread just while process runs on it; between blocks no thread is.
    call.audio_thread = in_process_.load() && audio_thread_.load() == std::this_thread::get_id();
    call.phase = phase_.load();
    call.processing = processing_.load();
    call.flags = flags;
    // A rescan made during a block might read: "params.rescan breaks [main-thread] (called on the
    // main thread, in process, plug-in active)".
    if (auto rule = clap_rule_broken(call)) {
        std::string line = call.name + " breaks " + *rule + " (called " +
                           (call.main_thread ? "on the main thread" : "off the main thread") +
                           (call.audio_thread ? ", in process" : "") + ", plug-in " + phase_name(call.phase) + ")";
        std::lock_guard lock(g_violations_lock);
        g_violations.push_back(std::move(line));
    }
    // The violations lock was released at the end of the block above, so the two locks are not
    // held together and need no order between them.
    std::lock_guard lock(record_.calls_lock);
    record_.calls_made.push_back(std::move(call));
}

// ---- host callbacks ------------------------------------------------------------------------

ClapInstance& ClapInstance::of(const clap_host* host) { return *static_cast<ClapInstance*>(host->host_data); }

// The request is recorded even when the answer is null. A test withholds an extension through its
// options, and the plug-in then sees the same null as for an unknown id.
const void* ClapInstance::host_get_extension(const clap_host* host, const char* id) {
    if (!host || !id) return nullptr;
    auto& self = of(host);
    self.note_call("get_extension");
    // The tables are static because the plug-in may keep these pointers for as long as it lives.
    // Instances share them, so the functions work out the instance from the host pointer they are
    // given.
    static const clap_host_latency latency{[](const clap_host* h) {
        of(h).note_call("latency.changed");
        ++of(h).record_.latency_changed;
    }};
    static const clap_host_params params{
        [](const clap_host* h, std::uint32_t flags) {
            of(h).note_call("params.rescan", flags);
            ++of(h).record_.params_rescan;
        },
        [](const clap_host* h, clap_id, std::uint32_t) {
            of(h).note_call("params.clear");
            ++of(h).record_.params_clear;
        },
        [](const clap_host* h) {
            of(h).note_call("params.request_flush");
            ++of(h).record_.params_request_flush;
        },
    };
    static const clap_host_state state{[](const clap_host* h) {
        of(h).note_call("state.mark_dirty");
        ++of(h).record_.state_mark_dirty;
    }};
    static const clap_host_log log{[](const clap_host* h, clap_log_severity, const char* msg) {
        auto& s = of(h);
        s.note_call("log.log");
        // Lines are appended without a lock, so those from other threads are left out; note_call
        // has recorded the call itself either way.
        if (std::this_thread::get_id() == s.main_thread_) s.record_.log_lines.emplace_back(msg ? msg : "");
    }};
    static const clap_host_thread_check thread_check{
        [](const clap_host* h) {
            of(h).note_call("thread_check.is_main_thread");
            // Compares with the creating thread alone. During a block processed on that thread,
            // this check and is_audio_thread both answer true.
            return std::this_thread::get_id() == of(h).main_thread_;
        },
        [](const clap_host* h) {
            of(h).note_call("thread_check.is_audio_thread");
            return of(h).in_process_.load() && of(h).audio_thread_.load() == std::this_thread::get_id();
        },
    };
    static const clap_host_track_info track_info{[](const clap_host* h, clap_track_info* info) {
        of(h).note_call("track_info.get");
        ++of(h).record_.track_info_get;
        if (!info) return false;
        std::memset(info, 0, sizeof(*info));
        // Announces the name and nothing else; the remaining fields stay zero from the memset.
        info->flags = kClapTrackInfoHasTrackName;
        std::strcpy(info->name, "Organ track");
        return true;
    }};
    static const clap_host_timer_support timer_support{
        [](const clap_host* h, std::uint32_t period_ms, clap_id* timer_id) {
            auto& s = of(h);
            s.note_call("timer_support.register_timer");
            if (!timer_id) return false;
            ++s.gui_record_.timers_registered;
            s.gui_record_.last_timer_period_ms = period_ms;
            // plugin_ is assigned when create_plugin returns, so the pointer captured here is
            // valid for timers registered from init onwards.
            const clap_plugin* plugin = s.plugin_;
            *timer_id = s.run_loop_.add_timer(period_ms, [plugin](std::uint32_t id) {
                const auto* ext =
                    static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, kClapExtTimerSupport));
                if (ext && ext->on_timer) ext->on_timer(plugin, id);
            });
            return true;
        },
        [](const clap_host* h, clap_id timer_id) {
            auto& s = of(h);
            s.note_call("timer_support.unregister_timer");
            ++s.gui_record_.timers_unregistered;
            return s.run_loop_.remove_timer(timer_id);
        },
    };
    static const clap_host_posix_fd_support fd_support{
        [](const clap_host* h, int fd, clap_posix_fd_flags flags) {
            auto& s = of(h);
            s.note_call("posix_fd_support.register_fd");
            ++s.gui_record_.fds_registered;
            const clap_plugin* plugin = s.plugin_;
            // The callback captures the descriptor because on_fd must be told which one is ready;
            // the run loop calls it without arguments.
            return s.run_loop_.add_fd(fd, [plugin, fd] {
                const auto* ext = static_cast<const clap_plugin_posix_fd_support*>(
                    plugin->get_extension(plugin, kClapExtPosixFdSupport));
                if (ext && ext->on_fd) ext->on_fd(plugin, fd, kClapPosixFdRead);
            });
        },
        [](const clap_host* h, int, clap_posix_fd_flags) {
            of(h).note_call("posix_fd_support.modify_fd");
            return true;
        },
        [](const clap_host* h, int fd) {
            auto& s = of(h);
            s.note_call("posix_fd_support.unregister_fd");
            ++s.gui_record_.fds_unregistered;
            return s.run_loop_.remove_fd(fd);
        },
    };
    static const clap_host_gui gui{
        [](const clap_host* h) { of(h).note_call("gui.resize_hints_changed"); },
        [](const clap_host* h, std::uint32_t, std::uint32_t) {
            of(h).note_call("gui.request_resize");
            // Agrees without resizing anything. The request is counted, and a test that wants the
            // new size applied calls gui_set_size.
            ++of(h).gui_record_.resize_requests;
            return true;
        },
        [](const clap_host* h) {
            of(h).note_call("gui.request_show");
            return false;
        },
        [](const clap_host* h) {
            of(h).note_call("gui.request_hide");
            return false;
        },
        [](const clap_host* h, bool) { of(h).note_call("gui.closed"); },
    };
    // Compared as text, since the plug-in passes its own copy of the id and the addresses would
    // differ.
    const std::string_view want(id);
    if (want == kClapExtTimerSupport && self.options_.offer_timer_support) return &timer_support;
    if (want == kClapExtPosixFdSupport && self.options_.offer_posix_fd_support) return &fd_support;
    if (want == kClapExtGui) return &gui;
    if (want == kClapExtLatency && self.options_.offer_latency) return &latency;
    if (want == kClapExtParams && self.options_.offer_params) return &params;
    if (want == kClapExtState && self.options_.offer_state) return &state;
    if (want == kClapExtLog) return &log;
    if (want == kClapExtThreadCheck) return &thread_check;
    if (want == kClapExtTrackInfo && self.options_.offer_track_info) return &track_info;
    return nullptr;
}

// ---- instance ------------------------------------------------------------------------------

std::unique_ptr<ClapInstance> ClapInstance::create(const ClapLibrary& library, const std::string& plugin_id,
                                                   ClapHostOptions options) {
    const auto* factory = library.plugin_factory();
    if (!factory) return nullptr;
    std::string id = plugin_id;
    // An empty id selects the first plug-in the factory lists.
    if (id.empty()) {
        if (factory->get_plugin_count(factory) == 0) return nullptr;
        id = factory->get_plugin_descriptor(factory, 0)->id;
    }
    std::unique_ptr<ClapInstance> self(new ClapInstance());
    self->options_ = options;
    // The thread that creates the instance is the main thread in later rule checks.
    self->main_thread_ = std::this_thread::get_id();
    auto& h = self->host_;
    h.clap_version = kClapVersion;
    // The address stays valid because the object lives on the heap: moving the unique_ptr does not
    // move the instance. The table is filled before create_plugin, which may already read it.
    h.host_data = self.get();
    h.name = "Quorle test host";
    h.vendor = "Brenholt";
    h.url = "";
    h.version = "1.0";
    h.get_extension = host_get_extension;
    h.request_restart = [](const clap_host* host) {
        of(host).note_call("request_restart");
        ++of(host).record_.request_restart;
    };
    h.request_process = [](const clap_host* host) {
        of(host).note_call("request_process");
        ++of(host).record_.request_process;
    };
    h.request_callback = [](const clap_host* host) {
        of(host).note_call("request_callback");
        ++of(host).record_.request_callback;
    };

    self->phase_ = ClapPhase::Creating;
    self->plugin_ = factory->create_plugin(factory, &self->host_, id.c_str());
    if (!self->plugin_) return nullptr;
    self->phase_ = ClapPhase::Initializing;
    const bool initialized = self->plugin_->init(self->plugin_);
    self->phase_ = ClapPhase::Inactive;
    if (!initialized) {
        // CLAP wants destroy even after a failed init. Clearing plugin_ then keeps the destructor
        // from destroying it a second time.
        self->plugin_->destroy(self->plugin_);
        self->plugin_ = nullptr;
        return nullptr;
    }
    return self;
}

// CLAP's order, innermost state first: editor, processing, activation, plug-in. The flags skip
// steps a test has already taken, and a null plugin_ means create failed before there was anything
// to undo.
ClapInstance::~ClapInstance() {
    if (!plugin_) return;
    gui_close();
    if (processing_) stop_processing();
    if (active_) deactivate();
    plugin_->destroy(plugin_);
}

// The phase is Activating for the length of the call, the one time latency.changed is allowed. A
// refusal puts it back to Inactive.
bool ClapInstance::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    phase_ = ClapPhase::Activating;
    active_ = plugin_->activate(plugin_, sample_rate, min_frames, max_frames);
    phase_ = active_ ? ClapPhase::Active : ClapPhase::Inactive;
    return active_;
}

void ClapInstance::deactivate() {
    phase_ = ClapPhase::Deactivating;
    plugin_->deactivate(plugin_);
    phase_ = ClapPhase::Inactive;
    active_ = false;
}

// Keeps the plug-in's answer: after a refusal processing_ stays false and the destructor makes no
// stop_processing call.
bool ClapInstance::start_processing() {
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapInstance::stop_processing() {
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

void ClapInstance::reset() { plugin_->reset(plugin_); }

// Runs one stereo block without audio input, synchronously on the calling thread, which plays the
// audio thread until the plug-in returns.
ClapBlock ClapInstance::process(std::uint32_t frames, const ClapEvents& events, std::optional<double> tempo,
                                float fill) {
    ClapBlock block;
    // Samples start at `fill`, so a test can tell what the plug-in wrote from what it left
    // untouched.
    block.out.assign(2, std::vector<float>(frames, fill));
    float* channels[2] = {block.out[0].data(), block.out[1].data()};
    clap_audio_buffer out{};
    out.data32 = channels;
    out.channel_count = 2;

    clap_event_transport transport{};
    transport.header = {sizeof(transport), 0, kClapCoreEventSpaceId, kClapEventTransport, 0};
    if (tempo) {
        transport.flags = kClapTransportHasTempo | kClapTransportIsPlaying;
        transport.tempo = *tempo;
        transport.tsig_num = 4;
        transport.tsig_denom = 4;
    }

    OutputList output;
    clap_process p{};
    // -1 tells the plug-in that no steady sample counter is available.
    p.steady_time = -1;
    p.frames_count = frames;
    // Without a tempo there is no transport at all, which CLAP defines as a free-running host;
    // with one, the host is playing in 4/4.
    p.transport = tempo ? &transport : nullptr;
    p.audio_inputs = nullptr;
    p.audio_inputs_count = 0;
    p.audio_outputs = &out;
    p.audio_outputs_count = 1;
    p.in_events = events.input();
    p.out_events = &output.list;

    // The thread id is stored before the flag goes up, so a callback that sees in_process_ set
    // reads the id of this block's thread.
    audio_thread_ = std::this_thread::get_id();
    in_process_ = true;
    block.status = plugin_->process(plugin_, &p);
    in_process_ = false;
    block.out_events = std::move(output.events);
    return block;
}

// Delivers parameter events outside process. in_process_ stays false, so callbacks made from here
// are judged as ordinary calls of the current thread. Without the params extension the result is
// empty.
std::vector<ClapAnyEvent> ClapInstance::flush(const ClapEvents& events) {
    OutputList output;
    const auto* params = extension<clap_plugin_params>(kClapExtParams);
    if (params) params->flush(plugin_, events.input(), &output.list);
    return std::move(output.events);
}

int ClapInstance::run_main_thread_callbacks() {
    int n = 0;
    // The total is read again each time round, so a request made inside on_main_thread is served
    // in the same run. With 3 requests made and 1 served earlier, the plug-in is called twice and
    // the result is 2.
    while (callbacks_served_ < record_.request_callback.load()) {
        ++callbacks_served_;
        plugin_->on_main_thread(plugin_);
        ++n;
    }
    return n;
}

std::vector<ClapParamInfo> ClapInstance::params() const {
    std::vector<ClapParamInfo> out;
    const auto* ext = extension<clap_plugin_params>(kClapExtParams);
    if (!ext) return out;
    const std::uint32_t n = ext->count(plugin_);
    for (std::uint32_t i = 0; i < n; ++i) {
        clap_param_info info{};
        // Parameters the plug-in gives no info for are skipped, so a position in the result need
        // not be the plug-in's own index; use the id.
        if (!ext->get_info(plugin_, i, &info)) continue;
        ClapParamInfo p;
        p.id = info.id;
        p.flags = info.flags;
        // strnlen stops at the end of the array, in case the plug-in filled it without a
        // terminator.
        p.name.assign(info.name, strnlen(info.name, sizeof(info.name)));
        p.module.assign(info.module, strnlen(info.module, sizeof(info.module)));
        p.min = info.min_value;
        p.max = info.max_value;
        p.default_value = info.default_value;
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<ClapParamInfo> ClapInstance::param(clap_id id) const {
    for (auto& p : params()) {
        if (p.id == id) return p;
    }
    return std::nullopt;
}

std::optional<double> ClapInstance::param_value(clap_id id) const {
    const auto* ext = extension<clap_plugin_params>(kClapExtParams);
    double v = 0.0;
    // A missing extension and an id the plug-in refuses look the same to the caller.
    if (!ext || !ext->get_value(plugin_, id, &v)) return std::nullopt;
    return v;
}

std::optional<std::string> ClapInstance::value_to_text(clap_id id, double value) const {
    const auto* ext = extension<clap_plugin_params>(kClapExtParams);
    char buffer[256] = {};
    if (!ext || !ext->value_to_text(plugin_, id, value, buffer, sizeof(buffer))) return std::nullopt;
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::optional<double> ClapInstance::text_to_value(clap_id id, const std::string& text) const {
    const auto* ext = extension<clap_plugin_params>(kClapExtParams);
    double v = 0.0;
    if (!ext || !ext->text_to_value(plugin_, id, text.c_str(), &v)) return std::nullopt;
    return v;
}

namespace {

// Takes at most `chunk` bytes per call, which shows whether the plug-in copes with partial writes.
// With a chunk of 3, a state of 8 bytes arrives as 3, 3 and 2.
struct WriteStream {
    clap_ostream stream{};
    std::vector<std::uint8_t> bytes;
    std::size_t chunk;

    explicit WriteStream(std::size_t c) : chunk(c) {
        stream.ctx = this;
        stream.write = [](const clap_ostream* s, const void* buffer, std::uint64_t size) -> std::int64_t {
            auto& self = *static_cast<WriteStream*>(s->ctx);
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, self.chunk));
            const auto* b = static_cast<const std::uint8_t*>(buffer);
            self.bytes.insert(self.bytes.end(), b, b + n);
            return static_cast<std::int64_t>(n);
        };
    }
};

// The reading counterpart. It refers to the caller's bytes without copying them, so they must
// outlive the stream.
struct ReadStream {
    clap_istream stream{};
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    std::size_t chunk;

    ReadStream(const std::vector<std::uint8_t>& b, std::size_t c) : bytes(b), chunk(c) {
        stream.ctx = this;
        stream.read = [](const clap_istream* s, void* buffer, std::uint64_t size) -> std::int64_t {
            auto& self = *static_cast<ReadStream*>(s->ctx);
            const std::size_t left = self.bytes.size() - self.at;
            // With 10 bytes and a chunk of 4 the reads return 4, 4 and 2, then 0, which is CLAP's
            // end of stream.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({size, self.chunk, left}));
            // An empty state has no data pointer at all; memcpy must not see it.
            if (n > 0) std::memcpy(buffer, self.bytes.data() + self.at, n);
            self.at += n;
            return static_cast<std::int64_t>(n);
        };
    }
};

}  // namespace

// ---- editor ----------------------------------------------------------------------------------

bool ClapInstance::has_gui() const { return extension<clap_plugin_gui>(kClapExtGui) != nullptr; }

const char* ClapInstance::window_api() {
#if defined(_WIN32)
    return kClapWindowApiWin32;
#else
    return kClapWindowApiX11;
#endif
}

// Follows CLAP's order for an embedded editor. On failure `error` names the step that was refused.
bool ClapInstance::gui_open(std::uintptr_t parent_window, double scale, std::string* error) {
    auto fail = [&](const char* step) {
        if (error) *error = step;
        return false;
    };
    const auto* gui = extension<clap_plugin_gui>(kClapExtGui);
    if (!gui) return fail("no gui extension");
    if (gui_created_) return fail("already open");
    if (!gui->is_api_supported(plugin_, window_api(), false)) return fail("is_api_supported");
    if (!gui->create(plugin_, window_api(), false)) return fail("create");
    // Set as soon as create succeeds, so that gui_close or the destructor still destroys the
    // editor if a later step fails. Until then a second gui_open reports "already open".
    gui_created_ = true;
    if (scale != 1.0 && !gui->set_scale(plugin_, scale)) return fail("set_scale");
    std::uint32_t w = 0, h = 0;
    // The size is not used here; the query takes its place in the sequence, and a refusal ends the
    // opening.
    if (!gui->get_size(plugin_, &w, &h)) return fail("get_size");
    clap_window window{};
    window.api = window_api();
#if defined(_WIN32)
    window.win32 = reinterpret_cast<clap_hwnd>(parent_window);
#else
    window.x11 = static_cast<clap_xwnd>(parent_window);
#endif
    if (!gui->set_parent(plugin_, &window)) return fail("set_parent");
    if (!gui->show(plugin_)) return fail("show");
    return true;
}

void ClapInstance::gui_close() {
    // Makes a second close, or one without an editor, do nothing; the destructor relies on this.
    if (!gui_created_) return;
    const auto* gui = extension<clap_plugin_gui>(kClapExtGui);
    if (gui) {
        gui->hide(plugin_);
        gui->destroy(plugin_);
    }
    gui_created_ = false;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ClapInstance::gui_size() const {
    const auto* gui = extension<clap_plugin_gui>(kClapExtGui);
    std::uint32_t w = 0, h = 0;
    if (!gui || !gui_created_ || !gui->get_size(plugin_, &w, &h)) return std::nullopt;
    return std::make_pair(w, h);
}

bool ClapInstance::gui_set_size(std::uint32_t width, std::uint32_t height) {
    const auto* gui = extension<clap_plugin_gui>(kClapExtGui);
    return gui && gui_created_ && gui->set_size(plugin_, width, height);
}

std::optional<std::vector<std::uint8_t>> ClapInstance::save_state(std::size_t chunk) const {
    const auto* ext = extension<clap_plugin_state>(kClapExtState);
    if (!ext) return std::nullopt;
    // A chunk of 0 is raised to 1, since a stream that accepts nothing would give the plug-in's
    // write loop no progress.
    WriteStream s(std::max<std::size_t>(chunk, 1));
    if (!ext->save(plugin_, &s.stream)) return std::nullopt;
    return std::move(s.bytes);
}

bool ClapInstance::load_state(const std::vector<std::uint8_t>& bytes, std::size_t chunk) const {
    const auto* ext = extension<clap_plugin_state>(kClapExtState);
    if (!ext) return false;
    ReadStream s(bytes, std::max<std::size_t>(chunk, 1));
    return ext->load(plugin_, &s.stream);
}

// Frames a payload as an 8-byte little-endian length followed by the bytes. A payload of 300 bytes
// (0x012C) starts with 2C 01 and six zeros, 308 bytes in total.
std::vector<std::uint8_t> clap_state_bytes(const std::string& payload) {
    std::vector<std::uint8_t> out(8 + payload.size());
    std::uint64_t n = payload.size();
    // Shifting the bytes out one at a time gives the same layout whatever the machine's byte
    // order.
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(n & 0xffu);
        n >>= 8;
    }
    if (!payload.empty()) std::memcpy(out.data() + 8, payload.data(), payload.size());
    return out;
}

// Undoes clap_state_bytes. An empty payload comes back as an empty string, while nullopt means the
// framing is wrong.
std::optional<std::string> clap_state_payload(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 8) return std::nullopt;
    std::uint64_t n = 0;
    // Starts at the most significant byte: after six zeros, 01 gives 1 and 2C gives 1 * 256 + 44 =
    // 300. The index is signed so that the loop can end below 0.
    for (int i = 7; i >= 0; --i) n = (n << 8) | bytes[static_cast<std::size_t>(i)];
    // The length has to match exactly, so both a truncated state and trailing bytes are rejected.
    // The size check above keeps the subtraction from wrapping.
    if (n != bytes.size() - 8) return std::nullopt;
    return std::string(bytes.begin() + 8, bytes.end());
}

}  // namespace quorle::test
