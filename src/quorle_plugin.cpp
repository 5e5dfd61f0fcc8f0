#include "src/quorle_plugin.hpp"

#include <cmath>

namespace quorle {

using bridge::core::AudioOutput;
using bridge::core::EventQueue;
using bridge::core::ProcessContext;
using bridge::core::ProcessStatus;

namespace {

constexpr float kSwellTimeS = 0.005f;

float swell_coeff_for(float rate) noexcept { return 1.0f - std::exp(-1.0f / (kSwellTimeS * rate)); }

// Rates hosts may hand us are sanitised once, here: nothing downstream divides by an unchecked rate.
float sanitize_rate(float rate) noexcept {
    if (!std::isfinite(rate) || rate < kMinSampleRate) return rate > 0.0f && std::isfinite(rate) ? kMinSampleRate : kDefaultSampleRate;
    return rate;
}

}  // namespace

// Division keys as the router sees them.
struct QuorlePlugin::Keys {
    QuorlePlugin& p;
    bool is_down(std::uint8_t d, std::uint64_t k) const noexcept { return d < 3 && k < 61 && p.key_down_[d][k]; }
    void press(std::uint8_t d, std::uint64_t k, float) noexcept {
        if (d < 3 && k < 61) p.key_down_[d][k] = true;
    }
    void release(std::uint8_t d, std::uint64_t k) noexcept {
        if (d < 3 && k < 61) p.key_down_[d][k] = false;
    }
};

QuorlePlugin::QuorlePlugin()
    : midi_(midi_state_new()),
      param_tree_(params::params_new()),
      window_state_(std::make_shared<EditorWindowState>()),
      notify_(std::make_shared<kestrune::channels::GuiNotify>()),
      note_queue_(std::make_shared<kestrune::channels::NoteQueue>()),
      osc_buffer_(std::make_shared<kestrune::osc_buffer::OscBuffer>()),
      rotary_display_(kestrune::osc_buffer::data_channel_new(3)),
      mod_source_values_(kestrune::osc_buffer::data_channel_new(kModSourceCount)),
      mod_dest_offsets_(kestrune::osc_buffer::data_channel_new(kModDestSlots)) {
    read_controls();
    swell_coeff_ = swell_coeff_for(sample_rate_);
}

QuorlePlugin::~QuorlePlugin() = default;

bool QuorlePlugin::initialize(float sample_rate) {
    sample_rate_ = sanitize_rate(sample_rate);
    swell_coeff_ = swell_coeff_for(sample_rate_);
    clear_routes(note_routes_);
    return true;
}

void QuorlePlugin::reset() {
    key_down_ = {};
    reset_routes(note_routes_, note_queue_->held);
    midi_state_reset(midi_);
}

void QuorlePlugin::read_controls() noexcept {
    const params::QuorleParams& p = *param_tree_;
    routing_.split_point = p.split.value();
    routing_.lower_split_point = p.lsplit.value();
    const auto channel = [](std::int32_t v) {
        const auto index = static_cast<std::uint32_t>(v - 1);
        return OptionalChannel{index < 16, static_cast<std::uint8_t>(index < 16 ? index : 0)};
    };
    routing_.lower_channel = channel(p.lower_ch.value());
    routing_.pedal_channel = channel(p.pedal_ch.value());
    midi_.pedal_holds = p.pedal_hold.value();
}

void QuorlePlugin::apply_action(NoteAction& action, int channel) noexcept {
    Keys keys{*this};
    NoteStep step;
    while (next_note_action(action, step)) {
        if (step.kind == StepKind::NoteOn) {
            note_on(note_routes_, note_queue_->held, routing_, keys, step.key, step.velocity, channel);
            continue;
        }
        int scope = step.scope;
        if (scope == kScopeEvent) scope = channel < 0 ? kScopeAllSlots : slot_of_channel(channel);
        note_off(note_routes_, note_queue_->held, keys, step.key, scope);
    }
}

void QuorlePlugin::render_block(AudioOutput& output, EventQueue& events, float tempo) noexcept {
    (void)tempo;
    auto handle_event = [&](const bridge::core::Event& e) {
        NoteAction action = filter_note_event(midi_, e);
        apply_action(action, e.channel);
    };
    const bridge::core::Event* pending = events.peek();
    for (std::uint32_t i = 0; i < output.frames; ++i) {
        while (pending && pending->timing <= i) {
            handle_event(*events.pop());
            pending = events.peek();
        }
        swell_ += (midi_.expression - swell_) * swell_coeff_;
        const float left = 0.0f;
        const float right = 0.0f;
        kestrune::osc_buffer::osc_buffer_push(*osc_buffer_, (left + right) * 0.5f);
        if (output.channel_count > 0 && output.channels[0]) output.channels[0][i] = left;
        if (output.channel_count > 1 && output.channels[1]) output.channels[1][i] = right;
    }
    // Events stamped at or after the block's end are handled after its last sample, so that
    // no note-off is ever lost.
    while (events.peek()) handle_event(*events.pop());
}

void QuorlePlugin::publish() noexcept {
    const float display[3] = {0.0f, 0.0f, static_cast<float>(rotary_speed_shown_)};
    kestrune::osc_buffer::data_channel_publish(*rotary_display_, display);
    kestrune::osc_buffer::data_channel_publish(*mod_source_values_, mod_sources_);
    kestrune::osc_buffer::data_channel_publish(*mod_dest_offsets_, mod_dest_sums_);
    kestrune::channels::notify_gui(*notify_);
}

ProcessStatus QuorlePlugin::process(AudioOutput& output, EventQueue& events, ProcessContext& context) noexcept {
    read_controls();
    Keys keys{*this};
    kestrune::channels::drain_note_queue(*note_queue_, [&](const kestrune::channels::QueuedNote& n) {
        if (n.kind == kestrune::channels::QueuedNote::NoteOn) {
            note_on(note_routes_, note_queue_->held, routing_, keys, n.key, n.velocity, -1);
        } else {
            note_off(note_routes_, note_queue_->held, keys, n.key, kSlotWithoutChannel);
        }
    });
    float tempo = kDefaultTempoBpm;
    if (auto t = context.tempo(); t && std::isfinite(*t) && *t > 0.0) tempo = static_cast<float>(*t);
    context.set_latency(param_tree_->fx.dist.on.value() ? kDistortionLatencySamples : 0);
    render_block(output, events, tempo);
    publish();
    return ProcessStatus::KeepAlive;
}

}  // namespace quorle

namespace bridge::core {
std::unique_ptr<Plugin> create_plugin() { return std::make_unique<quorle::QuorlePlugin>(); }
}  // namespace bridge::core
