// Note and MIDI events as the plug-in sees them, and the per-block event queue.
// The queue is filled by a front-end and drained by the plug-in on the audio thread; its
// storage is reserved once, so pushing and popping never allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bridge::core {

enum class EventKind : std::uint8_t {
    NoteOn,               // key, channel (either may be absent), velocity 0..1 in value
    NoteOff,              // key, channel, release velocity in value
    Choke,                // key, channel
    MidiChannelPressure,  // channel, value 0..1
    MidiPitchBend,        // channel, value 0..1 (0.5 is centre)
    MidiCC,               // channel, controller number in cc, value 0..1
    Other,                // anything the plug-in does not use
};

struct Event {
    std::uint32_t timing = 0;  // sample offset within the block
    EventKind kind = EventKind::Other;
    std::int16_t channel = -1;  // 0..15, -1 when absent (a wildcard)
    std::int16_t key = -1;      // 0..127, -1 when absent (a wildcard)
    std::uint8_t cc = 0;
    float value = 0.0f;
};

// Decodes a MIDI 1.0 channel message (status byte and up to two data bytes). A note-on with
// velocity 0 becomes a note-off; controllers and pressure are value / 127, pitch bend is
// (msb x 128 + lsb) / 16383. Messages the plug-in does not use give none.
std::optional<Event> decode_midi(std::uint32_t timing, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// Time-ordered events of one block. Events pushed out of order are inserted after every event
// with the same or an earlier timing, so equal timings keep their arrival order.
class EventQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    EventQueue() { events_.reserve(kCapacity); }

    // False (and the event dropped) when the queue is full.
    bool push(const Event& event);
    const Event* peek() const { return head_ < events_.size() ? &events_[head_] : nullptr; }
    std::optional<Event> pop();
    void clear() {
        events_.clear();
        head_ = 0;
    }
    std::size_t size() const { return events_.size() - head_; }

private:
    std::vector<Event> events_;
    std::size_t head_ = 0;
};

}  // namespace bridge::core
