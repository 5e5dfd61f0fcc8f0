/*
 * Turns one host event into a NoteAction, then expands that action into single NoteStep values.
 * filter_note_event updates the controller state and the deferral masks right away and returns the
 * action by value; the caller then calls next_note_action on it until that returns false. While
 * the pedal is down and pedal_holds is set, note-offs are stored in the masks instead of being
 * returned. The pedal lift moves the masks into one action that releases them.
 */
#include "src/midi_state.hpp"

#include <cmath>

namespace quorle {

namespace {

float clamp01(float v) noexcept {
    // The negated test also sends NaN to 0, because every comparison with NaN is false.
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

NoteAction range_action(NoteAction::Kind kind, int lo, int hi) noexcept {
    NoteAction a;
    a.kind = kind;
    a.lo = static_cast<std::uint8_t>(lo);
    a.hi = static_cast<std::uint8_t>(hi);
    // The range includes both ends: next_note_action starts at this cursor and stops once it has
    // passed hi.
    a.cursor = lo;
    return a;
}

// Takes keys lo..hi out of the deferrals that would release them in `slot`. A deferral made
// without a channel would release the key in every slot; it keeps doing so in the others.
void undefer(MidiState& s, int lo, int hi, int slot) noexcept {
    if (slot == kScopeAllSlots) {
        for (auto& m : s.sustained) m.clear_range(lo, hi);
        s.sustained_any.clear_range(lo, hi);
        return;
    }
    s.sustained[static_cast<std::size_t>(slot)].clear_range(lo, hi);
    for (int n = lo; n <= hi; ++n) {
        if (!s.sustained_any.test(n)) continue;
        // A deferral for all slots cannot exclude one, so it is split into one bit per remaining
        // slot. With key 60 in sustained_any and slot 3 given, the shared bit goes and the 16
        // other slots get theirs.
        s.sustained_any.clear(n);
        for (int t = 0; t < kRoutingSlots; ++t) {
            if (t != slot) s.sustained[static_cast<std::size_t>(t)].set(n);
        }
    }
}

}  // namespace

MidiState midi_state_new() noexcept { return MidiState{}; }

// Deferred note-offs are dropped without producing any release. The mod wheel, expression and
// pedal_holds keep their values.
void midi_state_reset(MidiState& s) noexcept {
    for (auto& m : s.sustained) m = NoteMask{};
    s.sustained_any = NoteMask{};
    s.sustain_down = false;
    s.latch = false;
}

// The result is a valid index into sustained for any input: -1 and 20 both give 16.
int slot_of_channel(int channel) noexcept {
    if (channel < 0) return kSlotWithoutChannel;
    return channel > kSlotWithoutChannel ? kSlotWithoutChannel : channel;
}

NoteAction release_note_range(MidiState& s, int lo, int hi, int slot) noexcept {
    // Tested when the note-off arrives. If pedal_holds is cleared while the pedal is down, later
    // note-offs pass at once, but those already deferred still wait for the lift.
    if (s.sustain_down && s.pedal_holds) {
        NoteMask& m = slot == kScopeAllSlots ? s.sustained_any : s.sustained[static_cast<std::size_t>(slot)];
        m.set_range(lo, hi);
        return NoteAction{};
    }
    return range_action(NoteAction::Kind::NoteOffRange, lo, hi);
}

NoteAction filter_note_event(MidiState& s, const bridge::core::Event& e) noexcept {
    using bridge::core::EventKind;
    const bool has_key = e.key >= 0 && e.key < 128;
    // An event without a channel acts in every slot; one with a channel in its own slot.
    const int scope = e.channel < 0 ? kScopeAllSlots : slot_of_channel(e.channel);
    switch (e.kind) {
        case EventKind::NoteOn: {
            if (e.key < 0) return NoteAction{};
            if (!has_key) return NoteAction{};
            if (e.value > 0.0f) {
                // A re-struck key is no longer held by the pedal in the slot it lands in.
                undefer(s, e.key, e.key, e.channel < 0 ? kSlotWithoutChannel : scope);
                NoteAction a;
                a.kind = NoteAction::Kind::NoteOn;
                a.lo = a.hi = static_cast<std::uint8_t>(e.key);
                a.velocity = clamp01(e.value);
                a.cursor = e.key;
                return a;
            }
            // A note-on with value 0 is a note-off, as in MIDI; negative and NaN values end up
            // here as well.
            return release_note_range(s, e.key, e.key, scope);
        }
        case EventKind::NoteOff:
            if (e.key >= 128) return NoteAction{};
            // A negative key stands for all keys, so the whole range 0..127 is released or
            // deferred.
            return has_key ? release_note_range(s, e.key, e.key, scope) : release_note_range(s, 0, 127, scope);
        case EventKind::Choke: {
            if (e.key >= 128) return NoteAction{};
            const int lo = has_key ? e.key : 0;
            const int hi = has_key ? e.key : 127;
            // A choke ignores the pedal. Its deferrals are removed first, or the pedal lift would
            // release the same keys again.
            undefer(s, lo, hi, scope);
            return range_action(NoteAction::Kind::ChokeRange, lo, hi);
        }
        case EventKind::MidiCC:
            switch (e.cc) {
                case 1:
                    s.mod_wheel = clamp01(e.value);
                    return NoteAction{};
                case 11:
                    s.expression = clamp01(e.value);
                    return NoteAction{};
                case 64: {
                    const bool down = e.value >= 0.5f;  // NaN counts as up
                    if (s.sustain_down) {
                        // Further down values while the pedal is held, such as 0.6 then 0.9, must
                        // not flip the latch again.
                        if (down) return NoteAction{};
                        s.sustain_down = false;
                        NoteAction a;
                        a.kind = NoteAction::Kind::ReleaseSustained;
                        for (int t = 0; t < kRoutingSlots; ++t) {
                            // The masks are moved into the action and emptied here, so the release
                            // no longer depends on the state while the caller steps through it.
                            a.release[static_cast<std::size_t>(t)] = s.sustained[static_cast<std::size_t>(t)];
                            s.sustained[static_cast<std::size_t>(t)] = NoteMask{};
                        }
                        a.release[kRoutingSlots] = s.sustained_any;
                        s.sustained_any = NoteMask{};
                        return a;
                    }
                    if (down) {
                        // Flips only on the change from up to down, so two full presses bring it
                        // back to where it was.
                        s.latch = !s.latch;
                        s.sustain_down = true;
                    }
                    return NoteAction{};
                }
                case 120:
                    undefer(s, 0, 127, scope);
                    return range_action(NoteAction::Kind::ChokeRange, 0, 127);
                case 123:
                    undefer(s, 0, 127, scope);
                    // Returned directly instead of through release_note_range, so the keys are
                    // released even while the pedal is down.
                    return range_action(NoteAction::Kind::NoteOffRange, 0, 127);
                default:
                    return NoteAction{};
            }
        default:
            return NoteAction{};
    }
}

bool next_note_action(NoteAction& a, NoteStep& step) noexcept {
    switch (a.kind) {
        case NoteAction::Kind::None:
            return false;
        case NoteAction::Kind::NoteOn:
            step = {StepKind::NoteOn, a.lo, a.velocity, kScopeEvent};
            // Marks the action as done, so the next call returns false.
            a.kind = NoteAction::Kind::None;
            return true;
        case NoteAction::Kind::NoteOffRange:
        case NoteAction::Kind::ChokeRange:
            if (a.cursor > a.hi) {
                a.kind = NoteAction::Kind::None;
                return false;
            }
            step = {a.kind == NoteAction::Kind::ChokeRange ? StepKind::Choke : StepKind::NoteOff,
                    static_cast<std::uint8_t>(a.cursor), 0.0f, kScopeEvent};
            ++a.cursor;
            return true;
        case NoteAction::Kind::ReleaseSustained:
            // Cursor walks note-major so that keys are released lowest first.
            while (a.cursor < 128 * (kRoutingSlots + 1)) {
                // Each note takes 18 cursor values, one per slot mask and a last one for the
                // any-slot mask. Cursor 1085 is 60 * 18 + 5, which is note 60 in slot 5.
                const int note = a.cursor / (kRoutingSlots + 1);
                const int mask = a.cursor % (kRoutingSlots + 1);
                // Advanced before the test, so a call that returns a step resumes at the following
                // mask.
                ++a.cursor;
                if (a.release[static_cast<std::size_t>(mask)].test(note)) {
                    step = {StepKind::NoteOff, static_cast<std::uint8_t>(note), 0.0f,
                            mask == kRoutingSlots ? kScopeAllSlots : mask};
                    return true;
                }
            }
            a.kind = NoteAction::Kind::None;
            return false;
    }
    return false;
}

}  // namespace quorle
