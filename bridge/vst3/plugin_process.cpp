// PluginObject: the audio processor. Each block turns the host's parameter changes and events
// into parameter values and the instance's event queue, then runs the instance.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bridge/core/logger.hpp"
#include "bridge/vst3/plugin_object.hpp"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace bridge::vst3 {

using bridge::core::Event;
using bridge::core::EventKind;

namespace {

// Sample offsets outside the block are pulled into it, so no event is lost to a sloppy host.
std::uint32_t clamp_offset(int32 offset, int32 frames) noexcept {
    if (offset <= 0 || frames <= 0) return 0;
    return static_cast<std::uint32_t>(std::min(offset, frames - 1));
}

float clamp01(float v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

std::int16_t channel_or_wildcard(int16 channel) noexcept {
    return channel >= 0 && channel < 16 ? channel : std::int16_t{-1};
}

}  // namespace

tresult PLUGIN_API PluginObject::setBusArrangements(Vst::SpeakerArrangement* /*inputs*/, int32 num_ins,
                                                    Vst::SpeakerArrangement* outputs, int32 num_outs) {
    // Only the layout we have: no input, one stereo output.
    if (num_ins == 0 && num_outs == 1 && outputs != nullptr && outputs[0] == Vst::SpeakerArr::kStereo)
        return kResultTrue;
    return kResultFalse;
}

tresult PLUGIN_API PluginObject::getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) {
    if (dir != Vst::kOutput || index != 0) return kInvalidArgument;
    arr = Vst::SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API PluginObject::canProcessSampleSize(int32 symbolic_sample_size) {
    return symbolic_sample_size == Vst::kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API PluginObject::getLatencySamples() { return instance_ ? instance_->latency() : 0; }

// The plug-in keeps processing in silence (its effects ring on), so the tail is unbounded.
uint32 PLUGIN_API PluginObject::getTailSamples() { return Vst::kInfiniteTail; }

uint32 PLUGIN_API PluginObject::getProcessContextRequirements() {
    return Vst::IProcessContextRequirements::kNeedTempo;
}

tresult PLUGIN_API PluginObject::setupProcessing(Vst::ProcessSetup& setup) {
    if (setup.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0) return kInvalidArgument;
    sample_rate_ = setup.sampleRate;
    return kResultOk;
}

tresult PLUGIN_API PluginObject::setProcessing(TBool state) {
    if (!instance_) return kNotInitialized;
    try {
        if (state) instance_->reset();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

void PluginObject::collect_parameter_changes(Vst::IParameterChanges& changes, int32 frames) noexcept {
    const int32 count = changes.getParameterCount();
    for (int32 q = 0; q < count; ++q) {
        Vst::IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr) continue;
        const Vst::ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        if (const auto proxy = proxies_->index_of_id(id)) {
            // Every point is one MIDI message, at its own sample.
            for (int32 k = 0; k < points; ++k) {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
                if (queue->getPoint(k, offset, value) != kResultOk || !std::isfinite(value)) continue;
                proxies_->set_value(*proxy, value);
                events_.push(proxies_->event(*proxy, clamp_offset(offset, frames), value));
            }
            continue;
        }
        // Ordinary parameters take the block's last value.
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (queue->getPoint(points - 1, offset, value) == kResultOk && std::isfinite(value))
            instance_->set_param_normalized(id, std::clamp(value, 0.0, 1.0));
    }
}

void PluginObject::collect_events(Vst::IEventList& list, int32 frames) noexcept {
    const int32 count = list.getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::Event in{};
        if (list.getEvent(i, in) != kResultOk) continue;
        Event e;
        e.timing = clamp_offset(in.sampleOffset, frames);
        switch (in.type) {
            case Vst::Event::kNoteOnEvent:
                if (in.noteOn.pitch < 0 || in.noteOn.pitch > 127) continue;
                e.key = in.noteOn.pitch;
                e.channel = channel_or_wildcard(in.noteOn.channel);
                e.value = clamp01(in.noteOn.velocity);
                // A zero-velocity note-on is a note-off in MIDI terms; hosts that translate
                // MIDI pass it through unchanged.
                e.kind = e.value > 0.0f ? EventKind::NoteOn : EventKind::NoteOff;
                break;
            case Vst::Event::kNoteOffEvent:
                if (in.noteOff.pitch < 0 || in.noteOff.pitch > 127) continue;
                e.kind = EventKind::NoteOff;
                e.key = in.noteOff.pitch;
                e.channel = channel_or_wildcard(in.noteOff.channel);
                e.value = clamp01(in.noteOff.velocity);
                break;
            default:
                continue;  // poly pressure, expression, sysex, legacy CC output: unused
        }
        events_.push(e);
    }
}

tresult PLUGIN_API PluginObject::process(Vst::ProcessData& data) {
    if (!instance_ || !proxies_) return kNotInitialized;
    if (data.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    events_.clear();
    const int32 frames = std::max(data.numSamples, 0);
    if (data.inputParameterChanges) collect_parameter_changes(*data.inputParameterChanges, frames);
    if (data.inputEvents) collect_events(*data.inputEvents, frames);

    // Any finite tempo the host gives counts (the engine holds it to 1..999 BPM); only a
    // missing one means the default.
    std::optional<double> tempo;
    if (const auto* ctx = data.processContext;
        ctx && (ctx->state & Vst::ProcessContext::kTempoValid) && std::isfinite(ctx->tempo))
        tempo = ctx->tempo;

    bool usable = frames > 0 && data.numOutputs >= 1 && data.outputs != nullptr;
    Vst::AudioBusBuffers* out = usable ? &data.outputs[0] : nullptr;
    if (out) {
        usable = out->channelBuffers32 != nullptr && out->numChannels > 0;
        for (int32 c = 0; usable && c < out->numChannels; ++c) usable = out->channelBuffers32[c] != nullptr;
    }
    if (!instance_->is_active()) {
        if (usable) {
            out->silenceFlags = 0;
            for (int32 c = 0; c < out->numChannels; ++c)
                std::memset(out->channelBuffers32[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        }
        return kResultOk;
    }

    // A block without samples (or without usable buffers) still delivers its events, so that
    // no note-off is lost.
    bridge::core::AudioOutput output;
    if (usable) {
        out->silenceFlags = 0;
        output.channels = out->channelBuffers32;
        output.channel_count = static_cast<std::uint32_t>(out->numChannels);
        output.frames = static_cast<std::uint32_t>(frames);
    }
    const auto status = instance_->process(output, events_, tempo);
    events_.clear();
    return status == bridge::core::ProcessStatus::Error ? kResultFalse : kResultOk;
}

}  // namespace bridge::vst3
