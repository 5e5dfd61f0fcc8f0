// The editor's refresh flag as the plug-in object raises it: blocks of silence with nothing on
// screen changing leave it down; a note, a parameter change, a moving scope, a controller that
// moves a modulation source and a turning rotor raise it; once a note's sound has died away
// the flag rests again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "src/quorle_plugin.hpp"

namespace {

using bridge::core::AudioOutput;
using bridge::core::Event;
using bridge::core::EventKind;
using bridge::core::EventQueue;

constexpr std::uint32_t kBlock = 128;
constexpr float kRate = 48000.0f;
// Longest a released note may keep the flag raised (blocks): its release and the scope's window
// of silence take a fraction of this.
constexpr int kSettleBlocks = int(10 * kRate / kBlock);

struct SilentContext final : bridge::core::ProcessContext {
    std::optional<double> tempo() const noexcept override { return std::nullopt; }
    void set_latency(std::uint32_t) noexcept override {}
};

struct Plugin {
    quorle::QuorlePlugin plugin;
    SilentContext ctx;
    EventQueue events;
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);

    Plugin() {
        plugin.initialize(kRate);
        plugin.reset();
        // A rotor left turning would be a change on screen in every block.
        plugin.params()->fx.rotary.on.set_plain(false);
    }
    // One block; whether the flag was raised by it (or, `since_last`, since the last block).
    bool block(bool since_last = false) {
        if (!since_last) kestrune::channels::take_gui_notify(*plugin.notify());
        float* ch[2] = {l.data(), r.data()};
        AudioOutput out{ch, 2, kBlock};
        plugin.process(out, events, ctx);
        return kestrune::channels::take_gui_notify(*plugin.notify());
    }
    void event(EventKind kind, int key_or_cc, float value) {
        Event e;
        e.kind = kind;
        e.channel = 0;
        if (kind == EventKind::MidiCC) e.cc = static_cast<std::uint8_t>(key_or_cc);
        else e.key = static_cast<std::int16_t>(key_or_cc);
        e.value = value;
        events.push(e);
    }
    // Runs blocks until one leaves the flag down; false when none does within the settle time.
    bool settles() {
        for (int i = 0; i < kSettleBlocks; ++i)
            if (!block()) return true;
        return false;
    }
};

TEST(EditorRefreshWatch, SilenceWithNothingChangingLeavesTheFlagDown) {
    Plugin p;
    ASSERT_TRUE(p.settles());
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(p.block()) << "silent block " << i;
}

struct RaiseCase {
    const char* what;
    std::function<void(Plugin&)> act;
    friend void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.what; }
};

class EditorRefreshRaise : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(EditorRefreshRaise, RaisesTheFlagThenRestsWhenItStops) {
    Plugin p;
    ASSERT_TRUE(p.settles());
    GetParam().act(p);
    EXPECT_TRUE(p.block(true)) << GetParam().what;
    EXPECT_TRUE(p.settles()) << GetParam().what << ": the flag never rests afterwards";
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(p.block()) << GetParam().what << ", settled block " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditorRefreshRaise,
    ::testing::Values(
        RaiseCase{"a note played and released",
                  [](Plugin& p) {
                      p.event(EventKind::NoteOn, 60, 0.9f);
                      for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.block()) << "held note, block " << i;
                      ASSERT_TRUE(p.plugin.note_queue()->held.test(60));
                      p.event(EventKind::NoteOff, 60, 0.0f);
                  }},
        RaiseCase{"a parameter changed by the host",
                  [](Plugin& p) {
                      p.plugin.params()->upper_drawbars[2].pos.set_normalized(0.25f);
                      p.plugin.host_changed_params();
                  }},
        RaiseCase{"the mod wheel moved",
                  [](Plugin& p) { p.event(EventKind::MidiCC, 1, 0.6f); }},
        RaiseCase{"sound on the scope without a held key",
                  [](Plugin& p) {
                      p.event(EventKind::NoteOn, 64, 0.9f);
                      p.event(EventKind::NoteOff, 64, 0.0f);
                      for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.block()) << "release tail, block " << i;
                      ASSERT_FALSE(p.plugin.note_queue()->held.test(64));
                  }},
        RaiseCase{"the rotor turning for a while",
                  [](Plugin& p) {
                      p.plugin.params()->fx.rotary.on.set_plain(true);
                      p.plugin.params()->fx.rotary.brake.set_plain(false);
                      for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.block()) << "turning rotor, block " << i;
                      p.plugin.params()->fx.rotary.on.set_plain(false);
                  }}),
    [](const ::testing::TestParamInfo<RaiseCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
