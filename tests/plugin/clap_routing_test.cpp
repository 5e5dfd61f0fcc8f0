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
    std::unique_ptr<ClapInstance> instance(Division open) {
        auto p = ClapInstance::create(*library_);
        EXPECT_TRUE(p && p->activate(48000.0, 1, 1024) && p->start_processing());
        ClapEvents ev;
        ev.param_value(0, param_hash("vintage"), 0.0);
        ev.param_value(0, param_hash("fx_reverb_on"), 0.0);
        ev.param_value(0, param_hash("fx_rotary_on"), 0.0);
        for (int k = 1; k <= 9; ++k) {
            ev.param_value(0, param_hash("pos_" + std::to_string(k)), open == kUpper && k == 3 ? 8.0 : 0.0);
            ev.param_value(0, param_hash("lower_" + std::to_string(k)), open == kLower && k == 3 ? 8.0 : 0.0);
        }
        for (int k = 1; k <= 2; ++k) ev.param_value(0, param_hash("pedal_" + std::to_string(k)), open == kPedal ? 8.0 : 0.0);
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
    struct Case { int note; int channel; Division division; } cases[] = {
        {60, 0, kUpper}, {40, 0, kPedal}, {30, 0, kPedal}, {60, 1, kLower}, {36, 1, kLower},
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
    struct Case { int note; int channel; } cases[] = {{20, 0}, {100, 0}, {60, 2}, {20, 1}};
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
