#include "bridge/core/events.hpp"

namespace bridge::core {

std::optional<Event> decode_midi(std::uint32_t timing, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (status < 0x80 || status >= 0xF0) return std::nullopt;  // running status and system messages
    data1 &= 0x7F;
    data2 &= 0x7F;
    Event e;
    e.timing = timing;
    e.channel = static_cast<std::int16_t>(status & 0x0F);
    switch (status & 0xF0) {
        case 0x80:
            e.kind = EventKind::NoteOff;
            e.key = data1;
            e.value = static_cast<float>(data2) / 127.0f;
            return e;
        case 0x90:
            e.kind = data2 == 0 ? EventKind::NoteOff : EventKind::NoteOn;
            e.key = data1;
            e.value = static_cast<float>(data2) / 127.0f;
            return e;
        case 0xB0:
            e.kind = EventKind::MidiCC;
            e.cc = data1;
            e.value = static_cast<float>(data2) / 127.0f;
            return e;
        case 0xD0:
            e.kind = EventKind::MidiChannelPressure;
            e.value = static_cast<float>(data1) / 127.0f;
            return e;
        case 0xE0:
            e.kind = EventKind::MidiPitchBend;
            e.value = static_cast<float>(data2 * 128 + data1) / 16383.0f;
            return e;
        default:
            return std::nullopt;  // poly pressure, program change: unused
    }
}

bool EventQueue::push(const Event& event) {
    if (events_.size() >= kCapacity) return false;
    auto pos = events_.end();
    while (pos != events_.begin() + static_cast<std::ptrdiff_t>(head_) && (pos - 1)->timing > event.timing) --pos;
    events_.insert(pos, event);
    return true;
}

std::optional<Event> EventQueue::pop() {
    if (head_ >= events_.size()) return std::nullopt;
    return events_[head_++];
}

}  // namespace bridge::core
