// Note filter, sustain pedal and note routing, driven through a fake keyboard that records
// every press and release.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/midi_state.hpp"
#include "src/note_router.hpp"

using namespace quorle;
using bridge::core::Event;
using bridge::core::EventKind;

namespace {

// Keys are indexed by division and then by key index, without a bounds check, so a route must stay
// below 3 and 61. The log keeps the order of calls, as in "+0:24" for a press of key 24 in
// division 0, while down keeps just the final state.
struct FakeKeys {
    std::array<std::array<bool, 61>, 3> down{};
    std::vector<std::string> log;
    bool is_down(std::uint8_t d, std::uint64_t k) { return down[d][k]; }
    void press(std::uint8_t d, std::uint64_t k, float) {
        down[d][k] = true;
        log.push_back("+" + std::to_string(d) + ":" + std::to_string(k));
    }
    void release(std::uint8_t d, std::uint64_t k) {
        down[d][k] = false;
        log.push_back("-" + std::to_string(d) + ":" + std::to_string(k));
    }
};

// The plug-in's way of applying filtered events, in miniature.
struct Rig {
    MidiState midi = midi_state_new();
    NoteRoutes routes{};
    kestrune::channels::HeldNoteMask held;
    RoutingConfig config;
    FakeKeys keys;

    // One event can unfold into several steps, as when a pedal lift releases many notes. The step
    // object carries the position between calls, so it is made once per event, outside the loop.
    void send(const Event& e) {
        NoteAction a = filter_note_event(midi, e);
        NoteStep s;
        while (next_note_action(a, s)) {
            // A step that names its own slot keeps it, which lets deferred notes be released where
            // they were played. Otherwise the slot comes from the event's channel, and a negative
            // channel means all slots.
            const int scope =
                s.scope != kScopeEvent ? s.scope : (e.channel < 0 ? kScopeAllSlots : slot_of_channel(e.channel));
            if (s.kind == StepKind::NoteOn) {
                note_on(routes, held, config, keys, s.key, s.velocity, e.channel);
            } else {
                note_off(routes, held, keys, s.key, scope);
            }
        }
    }
    void on(int key, int ch = 0, float vel = 0.8f) { send(ev(EventKind::NoteOn, key, ch, vel)); }
    void off(int key, int ch = 0) { send(ev(EventKind::NoteOff, key, ch, 0.0f)); }
    void cc(int number, float v, int ch = 0) {
        // A controller event concerns no key, so the key is -1 and the controller number travels
        // in its own field.
        Event e = ev(EventKind::MidiCC, -1, ch, v);
        e.cc = static_cast<std::uint8_t>(number);
        send(e);
    }
    static Event ev(EventKind k, int key, int ch, float v) {
        Event e;
        e.kind = k;
        e.key = static_cast<std::int16_t>(key);
        e.channel = static_cast<std::int16_t>(ch);
        e.value = v;
        return e;
    }
};

}  // namespace

TEST(NoteRouting, ChooseRouteByChannelAndSplit) {
    RoutingConfig c;  // split 48, lower split 36, lower channel index 1, pedal channel index 2
    struct Case {
        int note, channel;
        int division;
        int key;
    } cases[] = {
        {40, -1, kPedal, 16},
        {30, -1, kPedal, 6},
        {60, -1, kUpperManual, 24},
        {20, -1, -1, 0},
        {100, -1, -1, 0},
        {60, 1, kLowerManual, 24},
        {60, 2, -1, 0},
        {30, 2, kPedal, 6},
        {40, 0, kPedal, 16},
        {96, 0, kUpperManual, 60},
        {36, 1, kLowerManual, 0},
        {20, 1, -1, 0},
    };
    for (auto t : cases) {
        // Manual key indices count from note 36 and pedal indices from note 24: 60 gives 24, 96
        // gives the top key 60, and 40 on the pedals gives 16. Note 20 lies below both and finds
        // no key.
        auto r = choose_route(c, t.note, t.channel);
        if (t.division < 0) {
            EXPECT_FALSE(r) << t.note << " ch " << t.channel;
        } else {
            // ASSERT protects the dereferences that follow from an empty route.
            ASSERT_TRUE(r) << t.note << " ch " << t.channel;
            EXPECT_EQ(r->division, t.division) << t.note;
            EXPECT_EQ(r->key_index, static_cast<std::uint64_t>(t.key)) << t.note;
        }
    }
    // Raising the lower split above the main split of 48 opens a zone for the lower manual: notes
    // 48 to 59 go there and 60 starts the upper. At the default of 36 that zone is empty.
    c.lower_split_point = 60;
    EXPECT_EQ(choose_route(c, 48, -1)->division, kLowerManual);
    EXPECT_EQ(choose_route(c, 59, -1)->division, kLowerManual);
    EXPECT_EQ(choose_route(c, 60, -1)->division, kUpperManual);
    // The same channel for lower and pedal: the pedal rule wins.
    c.lower_channel = {true, 2};
    // Note 60 is outside the pedal range, and the pedal rule gives no route rather than falling
    // back to the lower manual.
    EXPECT_FALSE(choose_route(c, 60, 2));
}

TEST(NoteRouting, SharedKeyAndHeldBitAcrossSlots) {
    Rig r;
    r.on(60, 0);
    r.on(60, 5);
    // The second channel finds the key already down, so no second press is logged.
    EXPECT_EQ(r.keys.log, (std::vector<std::string>{"+0:24"}));
    r.off(60, 0);
    // The first note-off lifts the shared key although channel 5 still has the note. The held bit
    // follows the notes and not the key, so it clears with the last slot.
    EXPECT_FALSE(r.keys.down[kUpperManual][24]);
    EXPECT_TRUE(r.held.test(60));  // channel 5 still holds the note
    r.off(60, 5);
    EXPECT_FALSE(r.held.test(60));
}

TEST(NoteRouting, RestrikeReleasesFirstAndSplitChangesKeepTheRoute) {
    Rig r;
    r.on(40, 0);
    r.on(40, 0);
    // A repeat in the same slot lifts the key before pressing it again, since a press on a key
    // already down would not be a new strike.
    EXPECT_EQ(r.keys.log, (std::vector<std::string>{"+2:16", "-2:16", "+2:16"}));
    r.config.split_point = 36;  // 40 would now go to the lower manual
    r.off(40, 0);
    // The release follows the route stored at note-on. Routing again with the changed split could
    // look for the key elsewhere and leave the pedal key hanging.
    EXPECT_FALSE(r.keys.down[kPedal][16]);
    // A note-off for a note with no route only clears the held bit.
    r.held.set(70);
    r.off(70, 0);
    EXPECT_FALSE(r.held.test(70));
}

TEST(NoteRouting, ResetClearsHeldBitsOfRoutedNotesOnly) {
    Rig r;
    r.on(60, 0);
    r.held.set(3);  // not routed: reset leaves it
    // reset_routes is not given the keys, so it forgets routes and their held bits but lifts
    // nothing. A caller that needs the keys up has to do that itself.
    reset_routes(r.routes, r.held);
    EXPECT_FALSE(r.held.test(60));
    EXPECT_TRUE(r.held.test(3));
}

TEST(NoteFilter, VelocityZeroAndNaNAreNoteOffs) {
    // MIDI treats a note-on with zero velocity as a note-off. NaN gets its own case because it
    // compares false with everything and could slip past a plain test against zero.
    for (float v : {0.0f, -1.0f, std::nanf("")}) {
        Rig r;
        r.on(60);
        r.on(60, 0, v);
        EXPECT_FALSE(r.keys.down[kUpperManual][24]) << v;
    }
    Rig r;
    r.on(60, 0, 7.0f);  // velocities clamp to 1
    MidiState m;
    // The fake keyboard drops the velocity, so the clamp is read from the filter's action
    // directly.
    NoteAction a = filter_note_event(m, Rig::ev(EventKind::NoteOn, 60, 0, 7.0f));
    EXPECT_EQ(a.velocity, 1.0f);
    // Out-of-range keys and key-less note-ons do nothing.
    for (int key : {-1, 128, 300}) {
        NoteAction b = filter_note_event(m, Rig::ev(EventKind::NoteOn, key, 0, 0.5f));
        EXPECT_EQ(b.kind, NoteAction::Kind::None) << key;
    }
}

TEST(SustainPedal, HoldsNoteOffsUntilTheLiftInOrder) {
    Rig r;
    // Selects the mode in which the pedal defers note-offs. With it off, they pass at once, as the
    // next test shows.
    r.midi.pedal_holds = true;
    r.on(60);
    r.on(64);
    r.cc(64, 1.0f);
    r.off(60);
    r.off(64);
    r.on(62);
    r.off(62);
    EXPECT_TRUE(r.keys.down[kUpperManual][24]);
    r.keys.log.clear();
    r.cc(64, 0.0f);
    // The lift releases by rising key, 60, 62, 64, although the note-offs arrived as 60, 64, 62.
    EXPECT_EQ(r.keys.log, (std::vector<std::string>{"-0:24", "-0:26", "-0:28"}));
}

TEST(SustainPedal, OffPassesAtOnceButStillToggles) {
    Rig r;
    r.on(60);
    r.cc(64, 1.0f);
    // The latch flips when the pedal goes from up to down, whatever the hold mode.
    EXPECT_TRUE(r.midi.latch);
    r.off(60);
    EXPECT_FALSE(r.keys.down[kUpperManual][24]);
    // 0.7 then 0.9 toggles once; 0.3, 0.7, 0.3, 0.7 twice.
    Rig a;
    a.cc(64, 0.7f);
    // The pedal is already down at 0.7, so 0.9 is no new edge and must not flip the latch back.
    a.cc(64, 0.9f);
    EXPECT_TRUE(a.midi.latch);
    Rig b;
    for (float v : {0.3f, 0.7f, 0.3f, 0.7f}) b.cc(64, v);
    // Two separate pushes flip the latch twice, back to false, while the last value of 0.7 leaves
    // the pedal itself down.
    EXPECT_FALSE(b.midi.latch);
    EXPECT_TRUE(b.midi.sustain_down);
}

TEST(SustainPedal, RestruckKeyHeldAtTheLiftStays) {
    Rig r;
    r.midi.pedal_holds = true;
    r.on(60);
    r.cc(64, 1.0f);
    r.off(60);
    // Striking the note again cancels its deferred note-off. Otherwise the lift would cut a key
    // that the player is still holding.
    r.on(60);
    r.cc(64, 0.0f);
    EXPECT_TRUE(r.keys.down[kUpperManual][24]);
}

// A pedal on one channel holding notes of another releases them where they were played.
TEST(SustainPedal, LiftReleasesDeferredNotesInTheirOwnSlot) {
    Rig r;
    r.midi.pedal_holds = true;
    // With no channel reserved for the lower manual or the pedals, the channels used here route by
    // note alone, and both notes land on the upper manual.
    r.config.lower_channel.valid = false;
    r.config.pedal_channel.valid = false;
    r.on(60, 1);
    r.on(67, 9);
    r.cc(64, 1.0f, 0);
    r.off(60, 1);
    r.off(67, 9);
    r.cc(64, 0.0f, 0);
    EXPECT_FALSE(r.keys.down[kUpperManual][24]);
    EXPECT_FALSE(r.keys.down[kUpperManual][31]);
    // The held bits show that the right slots were used: releases sent to the pedal's own slot 0
    // would leave the bits set by channels 1 and 9.
    EXPECT_FALSE(r.held.test(60));
    EXPECT_FALSE(r.held.test(67));
}

TEST(SustainPedal, AllNotesOffOnOneChannelKeepsOtherDeferrals) {
    Rig r;
    r.midi.pedal_holds = true;
    r.config.lower_channel.valid = false;
    r.config.pedal_channel.valid = false;
    r.on(60, 0);
    r.on(72, 3);
    r.cc(64, 1.0f, 0);
    r.off(60, 0);
    r.off(72, 3);
    r.cc(123, 1.0f, 0);  // releases slot 0 at once, even under the pedal
    EXPECT_FALSE(r.keys.down[kUpperManual][24]);
    // Note 72 was deferred by channel 3, so clearing channel 0 must not release or forget it. The
    // lift below still finds it.
    EXPECT_TRUE(r.keys.down[kUpperManual][36]);
    r.cc(64, 0.0f, 0);
    EXPECT_FALSE(r.keys.down[kUpperManual][36]);
}

TEST(SustainPedal, ChannelLessNoteOffReleasesEverySlotAtTheLift) {
    Rig r;
    r.midi.pedal_holds = true;
    r.config.lower_channel.valid = false;
    r.config.pedal_channel.valid = false;
    r.on(60, 4);
    r.on(62, 7);
    r.cc(64, 1.0f, 0);
    // Key -1 with channel -1 addresses all notes in all slots, and the pedal defers it like a
    // single note-off.
    Event off_all = Rig::ev(EventKind::NoteOff, -1, -1, 0.0f);
    r.send(off_all);
    EXPECT_TRUE(r.keys.down[kUpperManual][24]);
    r.on(60, 4);  // re-struck on slot 4: no longer held there
    r.cc(64, 0.0f, 0);
    EXPECT_TRUE(r.keys.down[kUpperManual][24]);
    // Note 62 on slot 7 was not struck again, so its deferral still stands and the lift releases
    // it, while 60 stays down.
    EXPECT_FALSE(r.keys.down[kUpperManual][26]);
}

TEST(SustainPedal, ControllersAndChoke) {
    Rig r;
    r.cc(1, 0.25f);
    r.cc(11, 2.0f);
    EXPECT_EQ(r.midi.mod_wheel, 0.25f);
    // Controller values clamp to 1, and a NaN becomes 0 so that it cannot reach the sound.
    EXPECT_EQ(r.midi.expression, 1.0f);
    r.cc(11, std::nanf(""));
    EXPECT_EQ(r.midi.expression, 0.0f);
    r.on(60, 0);
    r.on(61, 0);
    r.cc(120, 1.0f, 0);
    EXPECT_FALSE(r.keys.down[kUpperManual][24]);
    EXPECT_FALSE(r.keys.down[kUpperManual][25]);
    // A choke is never deferred.
    r.midi.pedal_holds = true;
    r.on(62, 0);
    r.cc(64, 1.0f);
    r.send(Rig::ev(EventKind::Choke, 62, 0, 0.0f));
    EXPECT_FALSE(r.keys.down[kUpperManual][26]);
    midi_state_reset(r.midi);
    EXPECT_FALSE(r.midi.sustain_down);
    // The reset lifts the pedal but keeps the wheel position, because a physical wheel stays where
    // it is.
    EXPECT_EQ(r.midi.mod_wheel, 0.25f);
}
