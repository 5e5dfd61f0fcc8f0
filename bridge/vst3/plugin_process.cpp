// PluginObject: the audio processor. Each block merges the host's parameter change points and
// note events in time order and feeds them to the block runner, which renders up to each
// parameter change (as for CLAP) and hands the MIDI proxies' messages and the notes over at
// their samples.
//
// Audio thread: no allocation, no logging, no waiting.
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

uint32 PLUGIN_API PluginObject::getProcessContextRequirements() { return Vst::IProcessContextRequirements::kNeedTempo; }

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

namespace {

// Reads the change point `cursor.point` of the cursor's queue; false when there is none left.
template <class Cursor>
bool load_point(Cursor& cursor, int32 frames) noexcept {
    while (cursor.point < cursor.points) {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (cursor.queue->getPoint(cursor.point, offset, value) == kResultOk && std::isfinite(value)) {
            cursor.timing = clamp_offset(offset, frames);
            cursor.value = value;
            return true;
        }
        ++cursor.point;
    }
    return false;
}

// Heap order for the cursors: the earliest point on top; at equal times the queue listed first.
template <class Cursor>
bool comes_later(const Cursor& a, const Cursor& b) noexcept {
    return a.timing != b.timing ? a.timing > b.timing : a.order > b.order;
}

}  // namespace

void PluginObject::collect_parameter_changes(Vst::IParameterChanges& changes, int32 frames,
                                             bridge::core::BlockRunner* runner) noexcept {
    cursors_.clear();
    const int32 count = changes.getParameterCount();
    for (int32 q = 0; q < count; ++q) {
        Vst::IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr) continue;
        ChangeCursor cursor;
        cursor.queue = queue;
        cursor.id = queue->getParameterId();
        cursor.points = queue->getPointCount();
        cursor.order = q;
        if (const auto proxy = proxies_->index_of_id(cursor.id)) {
            cursor.proxy = *proxy;
        } else if (!param_of(cursor.id)) {
            continue;
        }
        if (!load_point(cursor, frames)) continue;
        if (cursors_.size() < cursors_.capacity()) {
            cursors_.push_back(cursor);
            std::push_heap(cursors_.begin(), cursors_.end(), comes_later<ChangeCursor>);
            continue;
        }
        // Only a host that repeats a queue gets here: its points still all count, at the
        // current part's start.
        for (; load_point(cursor, frames); ++cursor.point) apply_change(cursor, runner, false);
    }
}

void PluginObject::apply_change(const ChangeCursor& cursor, bridge::core::BlockRunner* runner,
                                bool at_its_sample) noexcept {
    if (cursor.proxy != kNoProxy) {
        proxies_->set_value(cursor.proxy, cursor.value);
        if (runner) runner->push(proxies_->event(cursor.proxy, cursor.timing, cursor.value));
        return;
    }
    if (runner && at_its_sample) runner->split_for_param(cursor.timing);
    if (const auto index = instance_->params().index_of_hash(cursor.id); index >= 0)
        instance_->stage_param_value(static_cast<std::size_t>(index), std::clamp(cursor.value, 0.0, 1.0));
}

std::optional<Event> PluginObject::note_event(Vst::IEventList& list, int32 index, int32 frames) noexcept {
    Vst::Event in{};
    if (list.getEvent(index, in) != kResultOk) return std::nullopt;
    Event e;
    e.timing = clamp_offset(in.sampleOffset, frames);
    switch (in.type) {
        case Vst::Event::kNoteOnEvent:
            if (in.noteOn.pitch < 0 || in.noteOn.pitch > 127) return std::nullopt;
            e.key = in.noteOn.pitch;
            e.channel = channel_or_wildcard(in.noteOn.channel);
            e.value = clamp01(in.noteOn.velocity);
            // A zero-velocity note-on is a note-off in MIDI terms; hosts that translate
            // MIDI pass it through unchanged.
            e.kind = e.value > 0.0f ? EventKind::NoteOn : EventKind::NoteOff;
            return e;
        case Vst::Event::kNoteOffEvent:
            if (in.noteOff.pitch < 0 || in.noteOff.pitch > 127) return std::nullopt;
            e.kind = EventKind::NoteOff;
            e.key = in.noteOff.pitch;
            e.channel = channel_or_wildcard(in.noteOff.channel);
            e.value = clamp01(in.noteOff.velocity);
            return e;
        default:
            return std::nullopt;  // poly pressure, expression, sysex, legacy CC output: unused
    }
}

void PluginObject::feed_events(Vst::IEventList* list, int32 frames, bridge::core::BlockRunner& runner) noexcept {
    const int32 note_count = list ? list->getEventCount() : 0;
    int32 next_note = 0;
    std::optional<Event> note;
    auto load_note = [&] {
        note.reset();
        while (!note && next_note < note_count) note = note_event(*list, next_note++, frames);
    };
    load_note();
    for (;;) {
        if (!cursors_.empty() && (!note || cursors_.front().timing <= note->timing)) {
            std::pop_heap(cursors_.begin(), cursors_.end(), comes_later<ChangeCursor>);
            ChangeCursor& cursor = cursors_.back();
            apply_change(cursor, &runner, true);
            ++cursor.point;
            if (load_point(cursor, frames)) {
                std::push_heap(cursors_.begin(), cursors_.end(), comes_later<ChangeCursor>);
            } else {
                cursors_.pop_back();
            }
            continue;
        }
        if (!note) break;
        runner.push(*note);
        load_note();
    }
}

tresult PLUGIN_API PluginObject::process(Vst::ProcessData& data) {
    if (!instance_ || !proxies_) return kNotInitialized;
    if (data.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    const int32 frames = std::max(data.numSamples, 0);
    cursors_.clear();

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
        // Parameter changes still count; notes have nothing to play on.
        if (data.inputParameterChanges) collect_parameter_changes(*data.inputParameterChanges, frames, nullptr);
        for (auto& cursor : cursors_) {
            for (; load_point(cursor, frames); ++cursor.point) apply_change(cursor, nullptr, false);
        }
        cursors_.clear();
        instance_->apply_staged_params();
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
    bridge::core::BlockRunner runner(*instance_, events_, output, tempo);
    if (data.inputParameterChanges) collect_parameter_changes(*data.inputParameterChanges, frames, &runner);
    feed_events(data.inputEvents, frames, runner);
    const auto status = runner.finish();
    return status == bridge::core::ProcessStatus::Error ? kResultFalse : kResultOk;
}

}  // namespace bridge::vst3
