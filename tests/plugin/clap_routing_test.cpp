// Note routing and event timing through the built plug-in, heard at its output: each case
// opens only one division's drawbars, so sound means the note reached that division.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "hosts/clap_fixture.hpp"

namespace {

using namespace quorle::test;
using bridge::core::param_hash;

enum Division { kUpper, kLower, kPedal };

class ClapRoutingTest : public ClapLibraryTest {
protected:
    // An instance with Vintage off (no leakage: silence is exactly 0), the effects off, and
    // only `open` division's drawbars pulled out.
    std::unique_ptr<ClapInstance> instance(Division open, std::uint32_t max_frames = 1024) {
        auto p = ClapInstance::create(*library_);
        EXPECT_TRUE(p && p->activate(48000.0, 1, max_frames) && p->start_processing());
        ClapEvents ev;
        ev.param_value(0, param_hash("vintage"), 0.0);
        ev.param_value(0, param_hash("fx_reverb_on"), 0.0);
        ev.param_value(0, param_hash("fx_rotary_on"), 0.0);
        for (int k = 1; k <= 9; ++k) {
            ev.param_value(0, param_hash("pos_" + std::to_string(k)), open == kUpper && k == 3 ? 8.0 : 0.0);
            ev.param_value(0, param_hash("lower_" + std::to_string(k)), open == kLower && k == 3 ? 8.0 : 0.0);
        }
        for (int k = 1; k <= 2; ++k)
            ev.param_value(0, param_hash("pedal_" + std::to_string(k)), open == kPedal ? 8.0 : 0.0);
        p->process(64, ev);
        return p;
    }

    static float rms(const ClapBlock& b) {
        double sum = 0.0;
        for (float x : b.out[0]) sum += static_cast<double>(x) * x;
        return static_cast<float>(std::sqrt(sum / static_cast<double>(b.out[0].size())));
    }
};

constexpr float kAudible = 1e-3f;

// Split 48, Lower Split 36, lower channel 2 and pedal channel 3 (channel indices 1 and 2).
TEST_F(ClapRoutingTest, NotesReachTheDivisionTheirChannelAndSplitChoose) {
    struct Case {
        int note;
        int channel;
        Division division;
    } cases[] = {
        {60, 0, kUpper}, {40, 0, kPedal}, {30, 0, kPedal},  {60, 1, kLower}, {36, 1, kLower},
        {30, 2, kPedal}, {48, 2, kPedal}, {60, -1, kUpper}, {47, 5, kPedal},
    };
    for (const auto& c : cases) {
        for (Division open : {kUpper, kLower, kPedal}) {
            auto p = instance(open);
            ClapEvents ev;
            ev.note_on(0, static_cast<std::int16_t>(c.note), 0.9, static_cast<std::int16_t>(c.channel));
            p->process(1024, ev);
            const float level = rms(p->process(1024));
            if (open == c.division) {
                EXPECT_GT(level, kAudible) << "note " << c.note << " ch " << c.channel << " division " << open;
            } else {
                EXPECT_EQ(level, 0.0f) << "note " << c.note << " ch " << c.channel << " division " << open;
            }
        }
    }
}

TEST_F(ClapRoutingTest, IgnoredNotesStaySilentEverywhere) {
    struct Case {
        int note;
        int channel;
    } cases[] = {{20, 0}, {100, 0}, {60, 2}, {20, 1}};
    for (const auto& c : cases) {
        for (Division open : {kUpper, kLower, kPedal}) {
            auto p = instance(open);
            ClapEvents ev;
            ev.note_on(0, static_cast<std::int16_t>(c.note), 0.9, static_cast<std::int16_t>(c.channel));
            p->process(1024, ev);
            EXPECT_EQ(rms(p->process(1024)), 0.0f) << c.note << " ch " << c.channel;
        }
    }
}

TEST_F(ClapRoutingTest, ChannelParametersMoveTheRouting) {
    auto p = instance(kLower);
    ClapEvents ev;
    ev.param_value(0, param_hash("lower_ch"), 6.0);  // channel 6, index 5
    ev.note_on(0, 60, 0.9, 5);
    p->process(1024, ev);
    EXPECT_GT(rms(p->process(1024)), kAudible);
    // "Lower Split" 72 sends channel-less notes below it to the lower manual.
    auto q = instance(kLower);
    ClapEvents split;
    split.param_value(0, param_hash("lsplit"), 72.0 - 36.0);
    split.note_on(0, 65, 0.9, 0);
    q->process(1024, split);
    EXPECT_GT(rms(q->process(1024)), kAudible);
}

// A note-off stamped past the end of its block is still handled (after the block's last
// sample), so the note ends.
TEST_F(ClapRoutingTest, LateNoteOffIsNeverLost) {
    auto p = instance(kUpper);
    ClapEvents on;
    on.note_on(0, 60, 0.9, 0);
    p->process(512, on);
    ClapEvents off;
    off.note_off(600, 60, 0.0, 0);  // beyond this 512-frame block
    p->process(512, off);
    for (int i = 0; i < 10; ++i) p->process(1024);
    EXPECT_EQ(rms(p->process(1024)), 0.0f);
}

// A zero-length block still delivers its events.
TEST_F(ClapRoutingTest, ZeroLengthBlockDeliversItsNoteOff) {
    auto p = instance(kUpper);
    ClapEvents on;
    on.note_on(0, 60, 0.9, 0);
    p->process(512, on);
    ClapEvents off;
    off.note_off(0, 60, 0.0, 0);
    p->process(0, off);
    for (int i = 0; i < 10; ++i) p->process(1024);
    EXPECT_EQ(rms(p->process(1024)), 0.0f);
}

// No event is ever dropped, however many one block carries. Among the notes of one block go
// 10,000 mod-wheel messages at 0 (which change nothing); the block is split wherever the
// event queue fills, and every note must still start and end at its own sample: the output
// equals, sample for sample, that of the notes alone, in the block and after it.
TEST_F(ClapRoutingTest, EveryEventOfACrowdedBlockArrivesAtItsSample) {
    constexpr std::uint32_t kFrames = 4096;
    constexpr int kControllers = 10000;
    constexpr int kFirstKey = 48, kLastKey = 96;
    // Where the controllers go: spread over the block, or all on the sample of the first
    // note-off, ahead of it (so the queue fills many times over on one sample).
    for (const bool one_sample : {false, true}) {
        SCOPED_TRACE(one_sample ? "controllers on one sample" : "controllers spread");
        auto build = [&](bool crowded) {
            ClapEvents ev;
            int next_cc = 0;
            auto controllers_until = [&](std::uint32_t time) {
                for (; next_cc < kControllers; ++next_cc) {
                    const std::uint32_t at =
                        one_sample
                            ? 2000
                            : static_cast<std::uint32_t>(static_cast<std::uint64_t>(next_cc) * kFrames / kControllers);
                    if (at > time) break;
                    if (crowded) ev.midi(at, 0xB0, 1, 0);
                }
            };
            for (int k = kFirstKey; k <= kLastKey; ++k) {
                const auto at = static_cast<std::uint32_t>((k - kFirstKey) * 7);
                controllers_until(at);
                ev.note_on(at, static_cast<std::int16_t>(k), 0.8, 0);
            }
            for (int k = kFirstKey; k <= kLastKey; ++k) {
                const auto at = static_cast<std::uint32_t>(2000 + (k - kFirstKey) * 41);
                controllers_until(at);
                ev.note_off(at, static_cast<std::int16_t>(k), 0.0, 0);
            }
            controllers_until(kFrames);
            return ev;
        };
        const ClapEvents crowded = build(true);
        ASSERT_GE(crowded.size(), static_cast<std::size_t>(kControllers));
        auto plain = instance(kUpper, kFrames);
        auto flooded = instance(kUpper, kFrames);
        const auto expected = plain->process(kFrames, build(false));
        const auto got = flooded->process(kFrames, crowded);
        ASSERT_GT(rms(expected), kAudible);
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(got.out[0][i], expected.out[0][i]) << "first difference at sample " << i;
        }
        // Every note ended: the rest is silence, exactly as without the controllers.
        for (int b = 0; b < 8; ++b) {
            const auto e = plain->process(kFrames);
            const auto g = flooded->process(kFrames);
            EXPECT_EQ(g.out[0], e.out[0]) << "block " << b << " after";
        }
        EXPECT_EQ(rms(flooded->process(kFrames)), 0.0f) << "a note kept sounding";
    }
}

TEST_F(ClapRoutingTest, SustainPedalHoldsNotesAcrossChannels) {
    auto p = instance(kUpper);
    ClapEvents ev;
    ev.param_value(0, param_hash("pedal_hold"), 1.0);
    ev.param_value(0, param_hash("lower_ch"), 0.0);
    ev.param_value(0, param_hash("pedal_ch"), 0.0);
    ev.note_on(0, 60, 0.9, 4);
    ev.midi(1, 0xB0, 64, 127);  // pedal down on channel 0
    ev.note_off(2, 60, 0.0, 4);
    p->process(1024, ev);
    for (int i = 0; i < 4; ++i) p->process(1024);
    EXPECT_GT(rms(p->process(1024)), kAudible);  // held by the pedal
    ClapEvents lift;
    lift.midi(0, 0xB0, 64, 0);
    p->process(1024, lift);
    for (int i = 0; i < 10; ++i) p->process(1024);
    EXPECT_EQ(rms(p->process(1024)), 0.0f);  // released in the slot it was played in
}

}  // namespace
