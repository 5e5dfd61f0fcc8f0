/*
 * Runs the instrument: editor notes and host events become key presses on the organ engine, whose
 * mono output passes through the effect chain, the gain and a hard limit to the host. process
 * reads the parameters once per block and drains the editor's queue, then render_block cuts the
 * block into runs at the event times and render_run renders each one. publish finally hands the
 * display data to the editor. Routes, MIDI state and modulation carry over between blocks, and
 * without an effect chain the output is silence.
 */
#include "src/quorle_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kestrune/src/params/fx_push.hpp"
#if defined(QUORLE_HAS_EDITOR)
#include "src/editor/editor_entry.hpp"
#endif

namespace quorle {

using bridge::core::AudioOutput;
using bridge::core::EventQueue;
using bridge::core::ProcessContext;
using bridge::core::ProcessStatus;

namespace {

// Time constant of the swell smoothing, in seconds.
constexpr float kSwellTimeS = 0.005f;
constexpr float kOutputMakeup = 8.035f;
constexpr float kOutputLimit = 4.0f;

// A non-finite sample becomes 0; everything else is limited to +-4.
float output_clamp(float x) noexcept {
    // Tested first, because a NaN fails both comparisons below and would pass through unchanged.
    if (!std::isfinite(x)) return 0.0f;
    return x > kOutputLimit ? kOutputLimit : (x < -kOutputLimit ? -kOutputLimit : x);
}

// Share of the remaining distance the swell covers per sample. At 48000 Hz the time constant is
// 240 samples and the result about 0.00416, so roughly 63% of a step is done after 240 samples.
// The rate must be positive, which sanitize_rate ensures.
float swell_coeff_for(float rate) noexcept { return 1.0f - std::exp(-1.0f / (kSwellTimeS * rate)); }

// Rates hosts may hand us are sanitised once, here: nothing downstream divides by an unchecked rate.
float sanitize_rate(float rate) noexcept {
    // A finite rate between 0 and the minimum is raised to the minimum; zero, negative, NaN and
    // infinite rates become the default.
    if (!std::isfinite(rate) || rate < kMinSampleRate)
        return rate > 0.0f && std::isfinite(rate) ? kMinSampleRate : kDefaultSampleRate;
    return rate;
}

}  // namespace

namespace organ = kestrune::synthesis::quorle;
namespace chain = kestrune::effects::chain;

// Division keys as the router sees them.
struct QuorlePlugin::Keys {
    // Borrowed: a Keys object lives on the stack of process or apply_action for the length of one
    // call.
    QuorlePlugin& p;
    // Rejects kFree (255) and any key beyond its division, so a route that fails the test neither
    // indexes key_down nor reaches the engine.
    static bool valid(std::uint8_t d, std::uint64_t k) noexcept {
        return d <= kPedal && k < (d == kPedal ? organ::kPedalKeys : organ::kManualKeys);
    }
    bool is_down(std::uint8_t d, std::uint64_t k) const noexcept {
        return valid(d, k) && organ::organ_division(*p.organ_, static_cast<organ::OrganDivision>(d)).key_down[k];
    }
    void press(std::uint8_t d, std::uint64_t k, float velocity) noexcept {
        if (valid(d, k))
            organ::organ_key_down(*p.organ_, static_cast<organ::OrganDivision>(d), k, velocity, p.contact_timing_);
    }
    void release(std::uint8_t d, std::uint64_t k) noexcept {
        if (valid(d, k)) organ::organ_key_up(*p.organ_, static_cast<organ::OrganDivision>(d), k, p.contact_timing_);
    }
};

// The parameter tree, queue, buffers and channels are created once and later passed to the editor
// by create_editor, so both sides work on the same objects. The chain starts at the default rate,
// and initialize replaces it when the host's rate arrives.
QuorlePlugin::QuorlePlugin()
    : midi_(midi_state_new()),
      param_tree_(params::params_new()),
      window_state_(bridge::core::window_state_new(kEditorWidth, kEditorHeight)),
      notify_(std::make_shared<kestrune::channels::GuiNotify>()),
      note_queue_(std::make_shared<kestrune::channels::NoteQueue>()),
      osc_buffer_(std::make_shared<kestrune::osc_buffer::OscBuffer>()),
      rotary_display_(kestrune::osc_buffer::data_channel_new(3)),
      mod_source_values_(kestrune::osc_buffer::data_channel_new(kModSourceCount)),
      mod_dest_offsets_(kestrune::osc_buffer::data_channel_new(kModDestSlots)),
      organ_(std::make_unique<organ::OrganEngine>()),
      fx_chain_(std::make_unique<chain::FxChain>(kDefaultSampleRate)) {
    organ::organ_engine_build(*organ_, sample_rate_);
    read_routing();
    swell_coeff_ = swell_coeff_for(sample_rate_);
}

QuorlePlugin::~QuorlePlugin() = default;

std::unique_ptr<bridge::core::Editor> QuorlePlugin::create_editor(bridge::core::GuiContext& gui) {
#if defined(QUORLE_HAS_EDITOR)
    editor::EditorInit init{param_tree_,        note_queue_,       osc_buffer_, rotary_display_,
                            mod_source_values_, mod_dest_offsets_, notify_,     window_state_};
    return editor::create_editor(std::move(init), gui);
#else
    (void)gui;
    return nullptr;
#endif
}

bool QuorlePlugin::has_editor() const {
#if defined(QUORLE_HAS_EDITOR)
    return true;
#else
    return false;
#endif
}

// Only wakes the editor; the audio side picks up new values when the next block reads the
// parameters.
void QuorlePlugin::host_changed_params() noexcept { kestrune::channels::notify_gui(*notify_); }

bool QuorlePlugin::initialize(float sample_rate) {
    // Comes first, because the swell, the organ, the chain and the pedal smoother below all derive
    // from the checked rate.
    sample_rate_ = sanitize_rate(sample_rate);
    swell_coeff_ = swell_coeff_for(sample_rate_);
    // Every contact, key and percussion state of the old engine is discarded.
    organ::organ_engine_build(*organ_, sample_rate_);
    // The old chain goes before the new one is built, so that two never exist at once (the
    // Delay's lines alone are megabytes). If the new one cannot be built, the plug-in stays
    // inactive without a chain: process() then writes silence.
    fx_chain_.reset();
    try {
        fx_chain_ = std::make_unique<chain::FxChain>(sample_rate_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    modulation_.pedal_smoother.coeff = kestrune::effects::smoothing::smoothing_coeff(sample_rate_);
    // The rebuilt engine has no key down, so routes from before would point at keys it does not
    // hold.
    clear_routes(note_routes_);
    return true;
}

// Returns the playing state to rest while keeping the sample rate and the allocated chain, unlike
// initialize, which builds both sound stages anew.
void QuorlePlugin::reset() {
    organ::organ_reset(*organ_);
    // The chain is missing after a failed initialize, and a reset can still follow.
    if (fx_chain_) fx_chain_->reset();
    reset_routes(note_routes_, note_queue_->held);
    midi_state_reset(midi_);
    modulation_.pedal_smoother.values = {0.0f, 0.0f};
}

void QuorlePlugin::read_routing() noexcept {
    const params::QuorleParams& p = *param_tree_;
    routing_.split_point = p.split.modulated_plain_value();
    routing_.lower_split_point = p.lsplit.modulated_plain_value();
    const auto channel = [](std::int32_t v) {
        // Maps 1..16 to 0..15. Off (0) becomes -1, which wraps to 4294967295 as an unsigned value,
        // so the one comparison below rejects it along with anything above 16.
        const auto index = static_cast<std::uint32_t>(v - 1);
        return OptionalChannel{index < 16, static_cast<std::uint8_t>(index < 16 ? index : 0)};
    };
    routing_.lower_channel = channel(p.lower_ch.modulated_plain_value());
    routing_.pedal_channel = channel(p.pedal_ch.modulated_plain_value());
}

// Besides filling the returned controls, this updates the click amount, the routing, the pedal
// behaviour and the effect chain, so it has to run before any note of the block is handled. It
// dereferences the chain, which process checks beforehand.
organ::OrganControls QuorlePlugin::read_organ_controls() noexcept {
    const params::QuorleParams& p = *param_tree_;
    contact_timing_.click_amount = p.click.modulated_plain_value();
    read_routing();
    midi_.pedal_holds = p.pedal_hold.modulated_plain_value();

    const kestrune::params::FxPush push = kestrune::params::read_fx_push(p.fx);
    chain::set_fx_state(*fx_chain_, push.enabled, push.order);
    chain::set_reverb_predelay(*fx_chain_, push.predelay_s);
    // Here the data flows the other way: the chain's rotor positions are written back for readers
    // of the effect parameters.
    const auto phases = chain::rotor_phases(*fx_chain_);
    kestrune::params::publish_rotor_phases(p.fx, phases.horn, phases.drum);

    organ::OrganControls c;
    c.perc_on = p.perc_on.modulated_plain_value();
    c.perc_third = p.perc_third.modulated_plain_value();
    c.perc_soft = p.perc_soft.modulated_plain_value();
    c.perc_fast = p.perc_fast.modulated_plain_value();
    for (std::size_t k = 0; k < c.upper.size(); ++k) {
        c.upper[k] = static_cast<float>(p.upper_drawbars[k].pos.modulated_plain_value());
        c.lower[k] = static_cast<float>(p.lower_drawbars[k].lower.modulated_plain_value());
    }
    for (std::size_t k = 0; k < c.pedal.size(); ++k)
        c.pedal[k] = static_cast<float>(p.pedal_drawbars[k].pedal.modulated_plain_value());
    c.tuning = p.tuning.modulated_plain_value();
    c.swell = swell_;
    c.key_comp = p.keycomp.modulated_plain_value();
    c.vintage = p.vintage.modulated_plain_value();
    return c;
}

// Renders n samples beginning at start. n must be at least 1, since frame 0 is written without a
// check, and at most kFxBlockMax, the size of the stack buffers. render_block keeps to both
// limits.
void QuorlePlugin::render_run(organ::OrganControls& controls, float tempo, const FxFrameBlock& fx_block,
                              AudioOutput& output, std::uint32_t start, std::uint32_t n) noexcept {
    kestrune::effects::FxFrame* const frames = fx_frames_.data();
    kestrune::effects::StereoSample* const io = fx_io_.data();
    std::array<float, chain::kFxBlockMax> mono;
    // The organ and the frames first: neither depends on the effects, so the effects can then
    // take the run slot by slot. No event falls inside a run, so whatever stands still at its
    // first sample (the swell, the effect smoothers, the gain) stands still to its end.
    const float swell_next = swell_ + (midi_.expression - swell_) * swell_coeff_;
    // swell_next is a trial step. If it has the same bits as swell_, the smoothing has settled and
    // further steps would change nothing, so one value serves the whole run.
    if (steady_runs_ && std::memcmp(&swell_next, &swell_, sizeof(float)) == 0) {
        organ::organ_run(*organ_, controls, swell_, mono.data(), n);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            // Starts again from swell_, because the trial step above was never stored.
            swell_ += (midi_.expression - swell_) * swell_coeff_;
            mono[i] = organ::organ_tick(*organ_, controls, swell_);
        }
    }

    const kestrune::effects::FxFrame first = build_fx_frame(*param_tree_, midi_, modulation_, tempo, fx_block);
    const bool same_frame = steady_runs_ && fx_frame_repeats(midi_, modulation_, fx_block, tempo);
    if (same_frame) {
        // The run's frame once; the slots already holding it from the run before stay as they are.
        if (frames_repeated_ == 0 || std::memcmp(&first, frames, sizeof first) != 0) {
            frames[0] = first;
            frames_repeated_ = 1;
        }
        // frames_repeated_ counts the leading slots that already hold this frame. If a run of 10
        // samples is followed by one of 25 with the same frame, only slots 10 to 24 are written.
        for (; frames_repeated_ < n; ++frames_repeated_) frames[frames_repeated_] = first;
    } else {
        frames[0] = first;
        // The slots now receive frames of their own, so the next repeating run must fill them from
        // the start.
        frames_repeated_ = 0;
        // The first frame is already in place, so both branches begin at index 1 and a run of one
        // sample needs nothing more.
        if (steady_runs_ && n > 1) {
            build_fx_frames(*param_tree_, midi_, modulation_, tempo, fx_block, frames + 1, n - 1);
        } else {
            for (std::uint32_t i = 1; i < n; ++i) {
                // Built in place: the frame is trivially copyable and a copy per sample is measurable.
                ::new (static_cast<void*>(frames + i))
                    kestrune::effects::FxFrame(build_fx_frame(*param_tree_, midi_, modulation_, tempo, fx_block));
            }
        }
    }
    // Both channels start from the same organ signal, so any difference between left and right
    // comes from the effects.
    for (std::uint32_t i = 0; i < n; ++i) io[i] = {mono[i], mono[i]};
    chain::run_fx_block(*fx_chain_, frames, io, n, same_frame);

    // Output stage: the gain (a linear factor) times the organ's make-up, then a hard limit.
    std::array<float, chain::kFxBlockMax> gains, shown, unused_right;
    bridge::params::FloatParam& gain = param_tree_->gain;
    // A gain at rest is filled in as one constant; a moving one is taken sample by sample. The
    // make-up factor is included either way, so the output loop needs a single multiplication.
    if (steady_runs_ && gain.smoother_at_rest()) {
        std::fill_n(gains.data(), n, gain.smoother().target * kOutputMakeup);
    } else {
        gain.smoothed_run(n, [&](std::size_t i, float v) { gains[i] = v * kOutputMakeup; });
    }
    // An absent or null channel is replaced by a scratch buffer, so the loop below can write both
    // sides without testing. mono is free for this, as its samples were copied to io. The start
    // offset applies only to host buffers.
    float* const out_l = output.channel_count > 0 && output.channels[0] ? output.channels[0] + start : mono.data();
    float* const out_r =
        output.channel_count > 1 && output.channels[1] ? output.channels[1] + start : unused_right.data();
    for (std::uint32_t i = 0; i < n; ++i) {
        const float left = output_clamp(io[i].l * gains[i]);
        const float right = output_clamp(io[i].r * gains[i]);
        // The scope shows the mean of both channels after gain and limit, even when the host takes
        // only one of them.
        shown[i] = (left + right) * 0.5f;
        out_l[i] = left;
        out_r[i] = right;
    }
    // The peak builds up over all runs of a block; publish reports it and sets it back to 0.
    float peak = scope_peak_;
    for (std::uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(shown[i]));
    scope_peak_ = peak;
    kestrune::osc_buffer::osc_buffer_push_run(*osc_buffer_, shown.data(), n);
}

// One event can yield several steps, which are carried out in the order next_note_action delivers
// them. Note-ons are routed by the event's channel, while note-offs carry a scope that says which
// slots to search.
void QuorlePlugin::apply_action(NoteAction& action, int channel) noexcept {
    Keys keys{*this};
    NoteStep step;
    while (next_note_action(action, step)) {
        if (step.kind == StepKind::NoteOn) {
            note_on(note_routes_, note_queue_->held, routing_, keys, step.key, step.velocity, channel);
            continue;
        }
        int scope = step.scope;
        // An event-scoped release looks only in the slot of its own channel. An event without a
        // channel has no such slot, so it releases the note in all of them.
        if (scope == kScopeEvent) scope = channel < 0 ? kScopeAllSlots : slot_of_channel(channel);
        note_off(note_routes_, note_queue_->held, keys, step.key, scope);
    }
}

void QuorlePlugin::render_block(AudioOutput& output, EventQueue& events, organ::OrganControls& controls,
                                float tempo) noexcept {
    auto handle_event = [&](const bridge::core::Event& e) {
        NoteAction action = filter_note_event(midi_, e);
        apply_action(action, e.channel);
    };
    // Parameter values are applied before process; nothing in the block moves them.
    const FxFrameBlock fx_block = fx_frame_block(*param_tree_, tempo);
    const bridge::core::Event* pending = events.peek();
    std::uint32_t i = 0;
    while (i < output.frames) {
        // Events due by sample i are applied before it is rendered. Any event still pending then
        // lies after i, so the run that follows has at least one sample and the outer loop always
        // advances.
        while (pending && pending->timing <= i) {
            handle_event(*events.pop());
            pending = events.peek();
        }
        // A run ends at the next event or after kFxBlockMax samples.
        std::uint32_t end = std::min<std::uint32_t>(output.frames, i + static_cast<std::uint32_t>(chain::kFxBlockMax));
        // An event at sample 40 thus ends the current run after sample 39 and takes effect on the
        // first sample of the next.
        if (pending && pending->timing < end) end = pending->timing;
        render_run(controls, tempo, fx_block, output, i, end - i);
        i = end;
    }
    // Events stamped at or after the block's end are handled after its last sample, so that
    // no note-off is ever lost.
    while (events.peek()) handle_event(*events.pop());
}

// Called once per block after rendering, so the editor gets the state at the block's end. It reads
// the chain and therefore belongs after the check in process.
void QuorlePlugin::publish(std::uint32_t frames) noexcept {
    const auto phases = chain::rotor_phases(*fx_chain_);
    const float display[kWatchedRotary] = {static_cast<float>(phases.horn), static_cast<float>(phases.drum),
                                           static_cast<float>(modulation_.rotary_speed_shown)};
    kestrune::osc_buffer::data_channel_publish(*rotary_display_, display);
    kestrune::osc_buffer::data_channel_publish(*mod_source_values_, modulation_.mod_sources);
    kestrune::osc_buffer::data_channel_publish(*mod_dest_offsets_, modulation_.mod_dest_sums);
    PublishedBlock block;
    block.frames = frames;
    block.scope_peak = scope_peak_;
    block.rotary = display;
    block.sources = modulation_.mod_sources;
    block.offsets = modulation_.mod_dest_sums;
    block.held = {note_queue_->held.word(0), note_queue_->held.word(1)};
    // Cleared only after its value was copied into the block record, so that the next block
    // measures its own peak.
    scope_peak_ = 0.0f;
    const RefreshNeed need = editor_refresh_needed(refresh_watch_, block);
    // The three notices are independent: one block may send none, one or several.
    if (need.view) kestrune::channels::notify_gui(*notify_);
    if (need.live) kestrune::channels::notify_gui_live(*notify_);
    if (need.rotor) kestrune::channels::notify_gui_rotor(*notify_);
}

ProcessStatus QuorlePlugin::process(AudioOutput& output, EventQueue& events, ProcessContext& context) noexcept {
    if (!fx_chain_) {  // activation failed for want of memory
        for (std::uint32_t c = 0; c < output.channel_count; ++c) {
            if (output.channels[c]) std::fill_n(output.channels[c], output.frames, 0.0f);
        }
        while (events.peek()) (void)events.pop();
        return ProcessStatus::KeepAlive;
    }
    // Must precede the queue below, whose notes are routed with the split points read here.
    organ::OrganControls controls = read_organ_controls();
    Keys keys{*this};
    // Queued notes are handled before the first sample, ahead of the block's host events. They
    // carry no channel (-1), so only the split points route them, and their note-offs search just
    // the slot for notes without a channel, leaving routes in other slots in place.
    kestrune::channels::drain_note_queue(*note_queue_, [&](const kestrune::channels::QueuedNote& n) {
        if (n.kind == kestrune::channels::QueuedNote::NoteOn) {
            note_on(note_routes_, note_queue_->held, routing_, keys, n.key, n.velocity, -1);
        } else {
            note_off(note_routes_, note_queue_->held, keys, n.key, kSlotWithoutChannel);
        }
    });
    // The host's tempo as given (tempo sync holds it to 1..999 BPM); 120 BPM only without one.
    float tempo = kDefaultTempoBpm;
    // A missing, NaN or infinite tempo leaves the default in force.
    if (auto t = context.tempo(); t && std::isfinite(*t)) tempo = static_cast<float>(*t);
    // Asked after read_organ_controls has passed the effect switches to the chain, so the reported
    // latency follows a change of the distortion within the same block.
    context.set_latency(chain::distortion_enabled(*fx_chain_) ? kDistortionLatencySamples : 0);
    render_block(output, events, controls, tempo);
    publish(output.frames);
    return ProcessStatus::KeepAlive;
}

}  // namespace quorle

namespace bridge::core {
// Gives the host bridge a new instance, which the caller then owns.
std::unique_ptr<Plugin> create_plugin() { return std::make_unique<quorle::QuorlePlugin>(); }
}  // namespace bridge::core
