// The editor's refresh flags as the plug-in object raises them: blocks of silence with nothing on
// screen changing leave both down; a note, a parameter change and a controller that moves a
// modulation source raise the view flag (the editor rebuilds); sound on the scope and a turning
// rotor raise only the live flag (the editor repaints them, rebuilding nothing); once a note's
// sound has died away the flags rest again.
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
    struct Raised {
        bool view = false, live = false, rotor = false;
        explicit operator bool() const { return view || live || rotor; }
    };
    Raised take() {
        Raised r;
        r.view = kestrune::channels::take_gui_notify(*plugin.notify());
        r.live = kestrune::channels::take_gui_live(*plugin.notify());
        r.rotor = kestrune::channels::take_gui_rotor(*plugin.notify());
        return r;
    }
    // One block; the flags raised by it (or, `since_last`, since the last block).
    Raised block(bool since_last = false) {
        if (!since_last) take();
        float* ch[2] = {l.data(), r.data()};
        AudioOutput out{ch, 2, kBlock};
        plugin.process(out, events, ctx);
        return take();
    }
    void event(EventKind kind, int key_or_cc, float value) {
        Event e;
        e.kind = kind;
        e.channel = 0;
        if (kind == EventKind::MidiCC)
            e.cc = static_cast<std::uint8_t>(key_or_cc);
        else
            e.key = static_cast<std::int16_t>(key_or_cc);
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
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(bool(p.block())) << "silent block " << i;
}

struct RaiseCase {
    const char* what;
    std::function<void(Plugin&)> act;
    bool rebuilds;  // the view flag goes up (else only a live one)
    friend void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.what; }
};

class EditorRefreshRaise : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(EditorRefreshRaise, RaisesTheFlagThenRestsWhenItStops) {
    Plugin p;
    ASSERT_TRUE(p.settles());
    GetParam().act(p);
    const Plugin::Raised raised = p.block(true);
    EXPECT_TRUE(bool(raised)) << GetParam().what;
    EXPECT_EQ(raised.view, GetParam().rebuilds) << GetParam().what;
    EXPECT_TRUE(p.settles()) << GetParam().what << ": the flags never rest afterwards";
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(bool(p.block())) << GetParam().what << ", settled block " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditorRefreshRaise,
    ::testing::Values(RaiseCase{"a note played and released",
                                [](Plugin& p) {
                                    p.event(EventKind::NoteOn, 60, 0.9f);
                                    for (int i = 0; i < 20; ++i) {
                                        const Plugin::Raised r = p.block();
                                        // The key going down is a change to the view; the sound, to the scope.
                                        if (i == 0) ASSERT_TRUE(r.view) << "the key went down";
                                        ASSERT_TRUE(r.live) << "held note, block " << i;
                                    }
                                    ASSERT_TRUE(p.plugin.note_queue()->held.test(60));
                                    p.event(EventKind::NoteOff, 60, 0.0f);
                                },
                                true},
                      RaiseCase{"a parameter changed by the host",
                                [](Plugin& p) {
                                    p.plugin.params()->upper_drawbars[2].pos.set_normalized(0.25f);
                                    p.plugin.host_changed_params();
                                },
                                true},
                      RaiseCase{"the mod wheel moved", [](Plugin& p) { p.event(EventKind::MidiCC, 1, 0.6f); }, true},
                      RaiseCase{"sound on the scope without a held key",
                                [](Plugin& p) {
                                    p.event(EventKind::NoteOn, 64, 0.9f);
                                    p.event(EventKind::NoteOff, 64, 0.0f);
                                    for (int i = 0; i < 4; ++i)
                                        ASSERT_TRUE(p.block().live) << "release tail, block " << i;
                                    ASSERT_FALSE(p.plugin.note_queue()->held.test(64));
                                },
                                false},
                      RaiseCase{"the rotor turning for a while",
                                [](Plugin& p) {
                                    p.plugin.params()->fx.rotary.on.set_plain(true);
                                    p.plugin.params()->fx.rotary.brake.set_plain(false);
                                    for (int i = 0; i < 20; ++i) {
                                        const Plugin::Raised r = p.block();
                                        ASSERT_TRUE(r.rotor) << "turning rotor, block " << i;
                                        ASSERT_FALSE(r.view)
                                            << "turning rotor, block " << i << ": only the phases move";
                                        ASSERT_FALSE(r.live)
                                            << "turning rotor, block " << i << ": the scope stays silent";
                                    }
                                    p.plugin.params()->fx.rotary.on.set_plain(false);
                                },
                                false}),
    [](const ::testing::TestParamInfo<RaiseCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
