/*
 * Turns the host's C calls into calls on one plug-in instance, and the instance's and editor's
 * notices back into host calls. Each static entry point recovers the object from plugin_data and
 * forwards to it, with exceptions caught before they reach the host. On the audio side, a block
 * first hands queued editor gestures to the host, then walks the host's events in order, pushing
 * notes and staging parameter changes as it renders. The gesture queue is the state shared between
 * editor and audio code, under a lock that the audio side merely tries. Host extensions are looked
 * up in init, so notices before that find null pointers and do nothing with them.
 */
#include "bridge/clap/clap_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bridge/core/block_runner.hpp"
#include "bridge/core/editor.hpp"

namespace quorle::clap {

using bridge::core::Event;
using bridge::core::EventKind;
using bridge::core::LogLevel;

// Building the line allocates and may throw. Swallowing that here matters because the guarded
// helpers call this from catch blocks inside noexcept functions, where an escaping exception would
// end the process.
void log_error(std::string_view where, std::string_view what) {
    try {
        std::string line(where);
        line += ": ";
        line += what;
        bridge::core::log(LogLevel::Error, kLogTarget, line);
    } catch (...) {
        // Logging itself failed; there is nothing left to tell.
    }
}

// With 4 steps, a normalized 0.6 gives 2.4 and is reported as step 2; with no steps, 0.6 passes
// through unchanged.
double clap_value_of_normalized(const bridge::params::Param& param, double normalized) noexcept {
    const auto steps = param.step_count();
    return steps > 0 ? std::round(normalized * steps) : normalized;
}

std::optional<double> normalized_of_clap_value(const bridge::params::Param& param, double value) noexcept {
    // This test must come before the clamp: std::clamp hands a NaN back unchanged.
    if (!std::isfinite(value)) return std::nullopt;
    const auto steps = param.step_count();
    // Rounding to a whole step comes before the division, so with 4 steps 2.7 becomes 3 and then
    // 0.75. A value of 9 gives 2.25, which the clamp brings down to 1.
    const double normalized = steps > 0 ? std::round(value) / steps : value;
    return std::clamp(normalized, 0.0, 1.0);
}

std::optional<double> normalized_offset_of_clap_amount(const bridge::params::Param& param, double amount) noexcept {
    if (!std::isfinite(amount)) return std::nullopt;
    const auto steps = param.step_count();
    // The result keeps its sign and is not limited to 0..1, since it is a distance and not a
    // position: with 8 steps an amount of -2 gives -0.25.
    return steps > 0 ? amount / steps : amount;
}

// The record handed to the host points back at this object through plugin_data, so the object must
// stay at one address until s_destroy deletes it.
ClapPlugin::ClapPlugin(const clap_host* host) : host_(host) {
    clap_.desc = &quorle_descriptor();
    clap_.plugin_data = this;
    clap_.init = s_init;
    clap_.destroy = s_destroy;
    clap_.activate = s_activate;
    clap_.deactivate = s_deactivate;
    clap_.start_processing = s_start_processing;
    clap_.stop_processing = s_stop_processing;
    clap_.reset = s_reset;
    clap_.process = s_process;
    clap_.get_extension = s_get_extension;
    clap_.on_main_thread = s_on_main_thread;
    // The instance receives this object as its notifier, and the editor wrapper made next receives
    // the whole object, so the instance is created first.
    instance_ = std::make_unique<bridge::core::PluginInstance>(bridge::core::create_plugin(), *this,
                                                               bridge::core::plugin_identity().version);
    gui_ = std::make_unique<ClapGui>(*this);
    // Editor gestures come in bursts; reserving keeps most of them free of allocation.
    gestures_.reserve(256);
}

ClapPlugin::~ClapPlugin() = default;

// Returns null for an id that is not in the parameter map, so callers have to test the result
// before using it.
const bridge::params::Param* ClapPlugin::param_of(clap_id id) const noexcept {
    const auto& map = instance_->params();
    const auto index = map.index_of_hash(id);
    if (index < 0) return nullptr;
    return map.entries()[static_cast<std::size_t>(index)].param.param;
}

bool ClapPlugin::init() {
    // The standard allows querying host extensions from init on, not during create.
    if (host_->get_extension) {
        host_params_ = static_cast<const clap_host_params*>(host_->get_extension(host_, kClapExtParams));
        host_latency_ = static_cast<const clap_host_latency*>(host_->get_extension(host_, kClapExtLatency));
        host_state_ = static_cast<const clap_host_state*>(host_->get_extension(host_, kClapExtState));
        host_track_info_ = static_cast<const clap_host_track_info*>(host_->get_extension(host_, kClapExtTrackInfo));
        // Some hosts know this extension by its compatibility id alone, so that is tried when the
        // first lookup finds nothing.
        if (!host_track_info_) {
            host_track_info_ =
                static_cast<const clap_host_track_info*>(host_->get_extension(host_, kClapExtTrackInfoCompat));
        }
    }
    // A missing host extension is no failure: the pointer stays null, and code that uses it checks
    // for that.
    return true;
}

// The host's minimum and maximum block sizes are not used; the sample rate alone is passed on.
bool ClapPlugin::activate(double sample_rate, std::uint32_t, std::uint32_t) {
    if (!std::isfinite(sample_rate) || sample_rate <= 0.0) {
        log_error("activate", "invalid sample rate");
        return false;
    }
    // If the instance refuses, a pending latency notice stays pending for the next attempt.
    if (!instance_->activate(sample_rate)) return false;
    // A latency change is held until the host (re)activates us: inside activate is the only
    // moment at which the host accepts the notice.
    if (latency_notice_pending_ && host_latency_ && host_latency_->changed) {
        // Cleared before the call, so that a latency change reported while the host handles this
        // one sets the flag again instead of being wiped.
        latency_notice_pending_ = false;
        host_latency_->changed(host_);
    }
    return true;
}

void ClapPlugin::deactivate() { instance_->deactivate(); }

// The parameter is looked up by id and the event's cookie is not read. An unknown id or a
// non-finite value is dropped silently, leaving the earlier value in place.
void ClapPlugin::apply_param_value(const clap_event_param_value& event) noexcept {
    const auto index = instance_->params().index_of_hash(event.param_id);
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    const auto normalized = normalized_of_clap_value(*instance_->params().entries()[i].param.param, event.value);
    if (!normalized) return;
    instance_->stage_param_value(i, *normalized);
}

void ClapPlugin::apply_param_mod(const clap_event_param_mod& event) noexcept {
    // Quorle offers no per-note, per-key or per-channel modulation: such events are for voices.
    if (event.note_id != -1 || event.key != -1 || event.channel != -1 || event.port_index != -1) return;
    const auto index = instance_->params().index_of_hash(event.param_id);
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    const auto offset = normalized_offset_of_clap_amount(*instance_->params().entries()[i].param.param, event.amount);
    if (!offset) return;
    instance_->stage_param_modulation(i, *offset);
}

// True means the event was recognised, not that anything was staged: a parameter event with an
// unknown id still returns true.
bool ClapPlugin::apply_param_event(const clap_event_header& header) noexcept {
    if (header.space_id != kClapCoreEventSpaceId) return false;
    // The size is checked before the cast, because a shorter record would otherwise be read past
    // its end.
    if (header.type == kClapEventParamValue && header.size >= sizeof(clap_event_param_value)) {
        apply_param_value(reinterpret_cast<const clap_event_param_value&>(header));
        return true;
    }
    if (header.type == kClapEventParamMod && header.size >= sizeof(clap_event_param_mod)) {
        apply_param_mod(reinterpret_cast<const clap_event_param_mod&>(header));
        return true;
    }
    return false;
}

namespace {

// In CLAP, -1 is the wildcard for every key, and it is passed on as such; the same goes for
// channels below.
bool valid_key(std::int16_t key) { return key >= -1 && key <= 127; }
bool valid_channel(std::int16_t channel) { return channel >= -1 && channel <= 15; }
bool our_port(std::int32_t port) { return port == 0 || port == -1; }

// A non-finite velocity becomes 0 instead of dropping the event, so a note-off with a bad velocity
// still releases its key.
float clamped_velocity(double velocity) {
    if (!std::isfinite(velocity)) return 0.0f;
    return static_cast<float>(std::clamp(velocity, 0.0, 1.0));
}

}  // namespace

clap_process_status ClapPlugin::process(const clap_process& process) noexcept {
    const std::uint32_t frames = process.frames_count;
    // The zero case is handled apart because 0 - 1 would wrap to the largest unsigned value and
    // let every event time through.
    const std::uint32_t last_frame = frames > 0 ? frames - 1 : 0;

    // Without usable buffers the block still delivers its events (so that no note-off is
    // lost), and then reports the error.
    const clap_audio_buffer* out =
        process.audio_outputs_count >= 1 && process.audio_outputs ? &process.audio_outputs[0] : nullptr;
    bool usable = out && out->data32 && out->channel_count > 0;
    // Every channel pointer must be present; the loop stops at the first null one, and the whole
    // output then counts as unusable.
    for (std::uint32_t c = 0; usable && c < out->channel_count; ++c) usable = out->data32[c] != nullptr;
    bridge::core::AudioOutput output;
    if (usable && frames > 0) {
        output.channels = out->data32;
        output.channel_count = out->channel_count;
        output.frames = frames;
    }

    // Any finite tempo the host gives counts (the engine holds it to 1..999 BPM); only a
    // missing one means the default.
    std::optional<double> tempo;
    if (const auto* t = process.transport; t && (t->flags & kClapTransportHasTempo) && std::isfinite(t->tempo)) {
        tempo = t->tempo;
    }

    // These events carry time 0 and nothing else in this function writes to the output list, so
    // the list keeps the time order CLAP asks for.
    drain_gestures(process.out_events);

    bridge::core::BlockRunner runner(*instance_, events_, output, tempo);
    if (const auto* in = process.in_events; in && in->size && in->get) {
        const std::uint32_t count = in->size(in);
        for (std::uint32_t i = 0; i < count; ++i) {
            const clap_event_header* header = in->get(in, i);
            // Type numbers have meaning only within their own event space, so a foreign event
            // could share a number with a core one and must be skipped before the switch.
            if (!header || header->space_id != kClapCoreEventSpaceId) continue;
            // A time past the block's end would never be reached; play it on the last sample.
            const std::uint32_t time = std::min(header->time, last_frame);
            switch (header->type) {
                case kClapEventNoteOn:
                case kClapEventNoteOff:
                case kClapEventNoteChoke: {
                    if (header->size < sizeof(clap_event_note)) break;
                    const auto& note = *reinterpret_cast<const clap_event_note*>(header);
                    if (!our_port(note.port_index) || !valid_key(note.key) || !valid_channel(note.channel)) break;
                    Event e;
                    e.timing = time;
                    e.kind = header->type == kClapEventNoteOn    ? EventKind::NoteOn
                             : header->type == kClapEventNoteOff ? EventKind::NoteOff
                                                                 : EventKind::Choke;
                    e.key = note.key;
                    e.channel = note.channel;
                    // A choke has no use for a velocity, while a note-off keeps its own as the
                    // release velocity.
                    e.value = header->type == kClapEventNoteChoke ? 0.0f : clamped_velocity(note.velocity);
                    runner.push(e);
                    break;
                }
                case kClapEventMidi: {
                    if (header->size < sizeof(clap_event_midi)) break;
                    const auto& midi = *reinterpret_cast<const clap_event_midi*>(header);
                    // Unlike the note events above, a MIDI event has no wildcard port, so just the
                    // one declared port is accepted.
                    if (midi.port_index != 0) break;
                    // Messages that decode_midi gives no event for are dropped here.
                    if (auto e = bridge::core::decode_midi(time, midi.data[0], midi.data[1], midi.data[2])) {
                        runner.push(*e);
                    }
                    break;
                }
                case kClapEventParamValue:
                case kClapEventParamMod:
                    // The split must come before the staging, so that the frames ahead of the
                    // event are dealt with under the old value. For an event at 64 in a block of
                    // 128, the new value is meant for frame 64 onward.
                    runner.split_for_param(time);
                    apply_param_event(*header);
                    break;
                default:
                    break;  // expressions, sysex, MIDI 2: not used by the organ
            }
        }
    }
    // Runs before the error returns below, so events already pushed are delivered even when the
    // output buffers are unusable.
    const auto status = runner.finish();
    // A call with no frames may come without buffers, just to deliver events, and is not an error.
    if (frames > 0 && !usable) return kClapProcessError;
    // A set bit tells the host that a channel holds one constant value. Bits left over from
    // earlier would misdescribe the newly rendered audio.
    if (output.frames > 0) process.audio_outputs[0].constant_mask = 0;
    if (status == bridge::core::ProcessStatus::Error) return kClapProcessError;
    // The organ keeps ringing (percussion, reverb, rotor): ask to be called on silence too.
    return kClapProcessContinue;
}

void ClapPlugin::drain_gestures(const clap_output_events* out) noexcept {
    // Without an output list the gestures stay queued rather than being lost.
    if (!out || !out->try_push) return;
    // The editor may hold this lock while its vector grows, and the audio thread must not wait for
    // that.
    std::unique_lock lock(gestures_lock_, std::try_to_lock);
    if (!lock.owns_lock() || gestures_.empty()) return;
    std::size_t sent = 0;
    for (const auto& g : gestures_) {
        bool pushed;
        if (g.type == kClapEventParamValue) {
            clap_event_param_value e{};
            e.header = {sizeof(e), 0, kClapCoreEventSpaceId, kClapEventParamValue, kClapEventIsLive};
            e.param_id = g.id;
            e.cookie = nullptr;
            // The wildcards here and below address the parameter as a whole rather than one note,
            // key or channel.
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = g.value;
            pushed = out->try_push(out, &e.header);
        } else {
            clap_event_param_gesture e{};
            // Begin and end differ in their type alone, so the queued type goes straight into the
            // header.
            e.header = {sizeof(e), 0, kClapCoreEventSpaceId, g.type, kClapEventIsLive};
            e.param_id = g.id;
            pushed = out->try_push(out, &e.header);
        }
        if (!pushed) break;  // the host's list is full; the rest go next time
        ++sent;
    }
    // Removes just the accepted front part, keeping begin, value and end in order: if 3 of 5 were
    // taken, the last 2 move to the front. Erasing keeps the vector's capacity, so no memory is
    // freed here.
    gestures_.erase(gestures_.begin(), gestures_.begin() + static_cast<std::ptrdiff_t>(sent));
}

// Ids are compared as text because the host passes its own copy of the string. Both the current
// and the compatibility ids lead to the same table.
const void* ClapPlugin::extension(const char* id) const {
    struct Entry {
        const char* id;
        const void* table;
    };
    static const Entry table[] = {
        {kClapExtParams, &kParamsExtension},
        {kClapExtState, &kStateExtension},
        {kClapExtAudioPorts, &kAudioPortsExtension},
        {kClapExtAudioPortsConfig, &kAudioPortsConfigExtension},
        {kClapExtNotePorts, &kNotePortsExtension},
        {kClapExtLatency, &kLatencyExtension},
        {kClapExtTail, &kTailExtension},
        {kClapExtRender, &kRenderExtension},
        {kClapExtTrackInfo, &kTrackInfoExtension},
        {kClapExtTrackInfoCompat, &kTrackInfoExtension},
        {kClapExtRemoteControls, &kRemoteControlsExtension},
        {kClapExtRemoteControlsCompat, &kRemoteControlsExtension},
    };
    for (const auto& e : table) {
        if (std::strcmp(e.id, id) == 0) return e.table;
    }
    // The editor's extensions exist only when the plug-in has an editor; the run-loop ones only
    // where the host's loop drives it (not on Windows, where its window drives itself).
    constexpr bool run_loop = bridge::core::kEditorNeedsHostRunLoop;
    static const Entry gui_table[] = {
        {kClapExtGui, &kGuiExtension},
        {kClapExtTimerSupport, run_loop ? &kTimerSupportExtension : nullptr},
        {kClapExtPosixFdSupport, run_loop ? &kPosixFdSupportExtension : nullptr},
    };
    for (const auto& e : gui_table) {
        // A matching id ends the search even when the answer is null, which tells the host that
        // the extension is not offered.
        if (std::strcmp(e.id, id) == 0) return e.table && gui_->available() ? e.table : nullptr;
    }
    return nullptr;
}

// ---- HostNotifier --------------------------------------------------------------------------

void ClapPlugin::request_main_thread_callback() noexcept {
    // The host answers by calling s_on_main_thread later, which passes control to the instance's
    // on_main_thread.
    if (host_ && host_->request_callback) host_->request_callback(host_);
}

void ClapPlugin::latency_changed() {
    if (!host_latency_ || !host_latency_->changed) return;
    // The host hears of it in the next activate; an active instance asks to be restarted so
    // that this comes soon.
    latency_notice_pending_ = true;
    // An inactive instance needs no restart, since its next ordinary activation delivers the
    // notice.
    if (instance_->is_active() && host_->request_restart) host_->request_restart(host_);
}

// The lock is released before the host is asked to flush. A host that flushes at once, on this
// same thread, would otherwise meet a lock still held by its own caller.
void ClapPlugin::queue_gesture(const QueuedGesture& gesture) {
    {
        std::lock_guard lock(gestures_lock_);
        gestures_.push_back(gesture);
    }
    // The host answers with a flush or the next process call, where the events go out.
    if (host_params_ && host_params_->request_flush) host_params_->request_flush(host_);
}

void ClapPlugin::param_gesture_begin(std::uint32_t hash) { queue_gesture({kClapEventParamGestureBegin, hash, 0.0}); }

// An unknown hash is ignored entirely: nothing is queued and the project is not marked as edited.
void ClapPlugin::param_value_changed(std::uint32_t hash, float normalized) {
    const auto* param = param_of(hash);
    if (!param) return;
    queue_gesture({kClapEventParamValue, hash, clap_value_of_normalized(*param, normalized)});
    edited_since_dirty_.store(true, std::memory_order_relaxed);
}

void ClapPlugin::param_gesture_end(std::uint32_t hash) {
    queue_gesture({kClapEventParamGestureEnd, hash, 0.0});
    // Reads and clears the flag in one step, so a drag with ten value changes marks the project
    // once, and a second gesture end without a new value does not mark it again.
    if (!edited_since_dirty_.exchange(false, std::memory_order_relaxed)) return;
    if (host_state_ && host_state_->mark_dirty) host_state_->mark_dirty(host_);
}

// ---- C entry points ------------------------------------------------------------------------

bool ClapPlugin::s_init(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return false;
    return guarded("init", false, [&] { return self->init(); });
}

void ClapPlugin::s_destroy(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return;
    // Deactivation has its own guard, so that a failure in it is logged and the object is still
    // deleted afterwards.
    guarded_void("destroy", [&] {
        if (self->instance_->is_active()) self->instance_->deactivate();
    });
    try {
        delete self;
    } catch (...) {
        log_error("destroy", "exception while destroying the instance");
    }
}

bool ClapPlugin::s_activate(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames,
                            std::uint32_t max_frames) {
    auto* self = from(plugin);
    if (!self) return false;
    return guarded("activate", false, [&] { return self->activate(sample_rate, min_frames, max_frames); });
}

void ClapPlugin::s_deactivate(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return;
    guarded_void("deactivate", [&] { self->deactivate(); });
}

bool ClapPlugin::s_start_processing(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return false;
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    self->processing_.store(true, std::memory_order_relaxed);
    // Every start of processing begins from silence with no held keys.
    try {
        self->instance_->reset();
    } catch (...) {
        return false;
    }
    return true;
}

void ClapPlugin::s_stop_processing(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return;
    self->processing_.store(false, std::memory_order_relaxed);
}

void ClapPlugin::s_reset(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return;
    guarded_void("reset", [&] {
        // Modulation is processing state: the host's reset drops it before the smoothers settle.
        self->instance_->clear_modulation();
        self->instance_->reset();
    });
}

clap_process_status ClapPlugin::s_process(const clap_plugin* plugin, const clap_process* process) {
    auto* self = from(plugin);
    if (!self || !process) return kClapProcessError;
    // No logging here: this is the audio thread.
    try {
        return self->process(*process);
    } catch (...) {
        return kClapProcessError;
    }
}

const void* ClapPlugin::s_get_extension(const clap_plugin* plugin, const char* id) {
    auto* self = from(plugin);
    if (!self || !id) return nullptr;
    // The cast gives the helper its return type; a bare nullptr would make it deduce
    // std::nullptr_t, which cannot carry a table pointer.
    return guarded("get_extension", static_cast<const void*>(nullptr), [&] { return self->extension(id); });
}

void ClapPlugin::s_on_main_thread(const clap_plugin* plugin) {
    auto* self = from(plugin);
    if (!self) return;
    guarded_void("on_main_thread", [&] { self->instance_->on_main_thread(); });
}

}  // namespace quorle::clap
