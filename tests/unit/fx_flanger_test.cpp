// Flanger: the swept delay (reads before pushes), the bounded feedback loop and the dry path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/flanger/flanger.hpp"

using namespace kestrune::effects;
using namespace kestrune::effects::flanger;

namespace {

FxFrame flanger_frame(float delay_ms, float depth_ms, float feedback, float mix = 1.0f) {
    FxFrame f;
    f.flanger_rate = 0.0f;
    f.flanger_depth = depth_ms;
    f.flanger_delay = delay_ms;
    f.flanger_feedback = feedback;
    f.flanger_mix = mix;
    f.flanger_phase = 0.0f;
    f.flanger_damp = 20000.0f;
    return f;
}

std::vector<StereoSample> impulse(FlangerState& s, const FxFrame& f, std::size_t n) {
    std::vector<StereoSample> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(process_flanger(s, {i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f}, f));
    return out;
}

}  // namespace

// The read comes before this sample's push, so a delay of D samples shows at D + 1.
TEST(FxFlanger, DelayInSamples) {
    struct Case {
        float rate;
        float delay_ms;
        float depth_ms;
        bool triangle;
        float phase_turns;
        std::size_t at;
    } cases[] = {
        {48000.0f, 1.0f, 0.0f, false, 0.0f, 49},
        {48000.0f, 5.0f, 0.0f, false, 0.0f, 241},
        {44100.0f, 10.0f, 0.0f, false, 0.0f, 442},
        {48000.0f, 0.0f, 0.0f, false, 0.0f, 2},    // held to the minimum of 1 sample
        {48000.0f, 1.0f, 7.0f, true, 0.75f, 2},    // LFO at -1 pulls 48 - 336 samples: held to 1
        {48000.0f, 2.0f, 1.0f, true, 0.25f, 145},  // LFO at +1: 96 + 48 samples
    };
    for (const Case& c : cases) {
        FlangerState s = flanger_state_new(c.rate);
        FxFrame f = flanger_frame(c.delay_ms, c.depth_ms, 0.0f);
        f.flanger_triangle = c.triangle;
        s.lfo_phase = c.phase_turns;
        const auto out = impulse(s, f, c.at + 5);
        EXPECT_EQ(out[c.at - 1].l, 0.0f) << c.delay_ms;
        EXPECT_NEAR(out[c.at].l, 1.0f, 1e-6f) << c.delay_ms;
        EXPECT_NEAR(out[c.at].r, 1.0f, 1e-6f) << c.delay_ms;
    }
}

TEST(FxFlanger, PhaseOffsetsTheRightChannel) {
    FlangerState s = flanger_state_new(48000.0f);
    FxFrame f = flanger_frame(2.0f, 1.0f, 0.0f);
    f.flanger_triangle = true;
    f.flanger_phase = 180.0f;
    s.lfo_phase = 0.25;  // left at +1, right at -1
    const auto out = impulse(s, f, 200);
    EXPECT_NEAR(out[145].l, 1.0f, 1e-6f);
    EXPECT_NEAR(out[49].r, 1.0f, 1e-6f);
}

TEST(FxFlanger, FeedbackLoopIsBoundedAndFinite) {
    for (float fb : {0.95f, -0.95f, 40.0f}) {
        FlangerState s = flanger_state_new(48000.0f);
        FxFrame f = flanger_frame(1.0f, 0.5f, fb);
        f.flanger_rate = 0.5f;
        f.flanger_damp = 2000.0f;
        for (int i = 0; i < 20000; ++i) {
            const StereoSample y = process_flanger(s, {100.0f, std::nanf("")}, f);
            ASSERT_TRUE(std::isfinite(y.l));
        }
        for (float v : s.line_left.buffer) ASSERT_LE(std::fabs(v), 32.0f);
        for (float v : s.line_right.buffer) ASSERT_EQ(v, 0.0f);  // NaN never enters a line
    }
}

TEST(FxFlanger, MixZeroPassesInput) {
    FlangerState s = flanger_state_new(48000.0f);
    FxFrame f = flanger_frame(3.0f, 2.0f, 0.7f, 0.0f);
    f.flanger_rate = 0.3f;
    for (int i = 0; i < 2000; ++i) {
        const StereoSample in{std::sin(0.02f * static_cast<float>(i)), 0.3f};
        const StereoSample y = process_flanger(s, in, f);
        ASSERT_EQ(y.l, in.l);
        ASSERT_EQ(y.r, in.r);
    }
}

// The block form against one sample at a time, bit for bit and in the state it leaves: runs of
// every length up to 70 (longer than one internal pass), with the shape switching inside runs,
// the damping switched on and off, rates that stop, reverse or are not numbers, and
// non-finite input.
TEST(FxFlanger, RunOfSamplesEqualsSampleBySample) {
    constexpr std::size_t kSamples = 6000;
    const auto in = fx_test::noise(2 * kSamples);
    std::vector<FxFrame> frames(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        FxFrame f = flanger_frame(1.0f + 0.001f * static_cast<float>(i % 4000), 2.5f, i < 3000 ? 0.9f : -0.7f, 0.6f);
        f.flanger_rate = i < 1000 ? 3.0f : (i < 2000 ? 0.0f : (i < 2500 ? -7.0f : 0.4f));
        if (i >= 4000 && i < 4100) f.flanger_rate = std::nanf("");
        f.flanger_triangle = (i / 7) % 3 == 0;  // switches inside runs
        f.flanger_phase = static_cast<float>(i % 181);
        f.flanger_damp = (i / 500) % 2 == 0 ? 20000.0f : 900.0f + static_cast<float>(i % 300);
        frames[i] = f;
    }
    FlangerState one = flanger_state_new(48000.0f);
    FlangerState block = flanger_state_new(48000.0f);
    std::vector<StereoSample> input(kSamples), want(kSamples), got(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        input[i] = {in[2 * i], i % 997 == 5 ? std::nanf("") : in[2 * i + 1]};
        want[i] = process_flanger(one, input[i], frames[i]);
    }
    std::size_t len = 1;
    for (std::size_t i = 0, runs = 0; i < kSamples; i += len, ++runs) {
        len = std::min(runs * 17 % 70 + 1, kSamples - i);
        process_flanger_run(block, &frames[i], &input[i], &got[i], len);
    }
    for (std::size_t i = 0; i < kSamples; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].l), std::bit_cast<std::uint32_t>(want[i].l)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].r), std::bit_cast<std::uint32_t>(want[i].r)) << i;
    }
    EXPECT_EQ(block.lfo_phase, one.lfo_phase);
    EXPECT_EQ(block.damp_left, one.damp_left);
    EXPECT_EQ(block.damp_right, one.damp_right);
    EXPECT_EQ(block.line_left.write_pos, one.line_left.write_pos);
}
