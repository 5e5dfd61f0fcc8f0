// Chorus: voice positions and pan gains, the base delay, voice gains per count and spread,
// the voice-count crossfade and the dry path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/chorus/chorus.hpp"
#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/chorus/voice_pan.hpp"

using namespace kestrune::effects;
using namespace kestrune::effects::chorus;

namespace {

constexpr float kRate = 48000.0f;

// A still chorus (no LFO, no drift, no tone filter) with the given base delay in ms.
FxFrame still_frame(float delay_ms, std::uint8_t voices, float spread, float mix = 1.0f) {
    FxFrame f;
    f.chorus_rate = 0.0f;
    f.chorus_depth = 0.0f;
    f.chorus_delay = delay_ms;
    f.chorus_mix = mix;
    f.chorus_spread = spread;
    f.chorus_phase = 90.0f;
    f.chorus_tone = 20000.0f;
    f.chorus_drift = 0.0f;
    f.chorus_voices = voices;
    return f;
}

// Lets the input ramp finish, then sends an impulse into the left channel; returns the output
// from the impulse on.
std::vector<StereoSample> left_impulse(ChorusState& s, const FxFrame& f, std::size_t n) {
    for (int i = 0; i < 1000; ++i) (void)process_chorus(s, {}, f);
    std::vector<StereoSample> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(process_chorus(s, {i == 0 ? 1.0f : 0.0f, 0.0f}, f));
    return out;
}

}  // namespace

TEST(FxChorus, VoiceSpreadPosition) {
    struct Case {
        std::uint8_t voices;
        std::uint64_t index;
        float spread;
        float expected;
    } cases[] = {
        {3, 2, 0.5f, 0.5f}, {3, 0, 0.5f, -0.5f}, {1, 0, 0.8f, 0.0f}, {3, 1, 1.0f, 0.0f}, {4, 3, 1.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(voice_spread_position(c.voices, c.index, c.spread), c.expected);
}

TEST(FxChorus, PanGains) {
    constexpr float h = 0.70710677f;
    struct Case {
        std::uint8_t voices;
        float spread;
        PanGain v0, v1;
    } cases[] = {
        {1, 1.0f, {1.0f, 1.0f}, {0.0f, 0.0f}},
        {2, 1.0f, {1.0f, 0.0f}, {0.0f, 1.0f}},
        {2, 0.0f, {h, h}, {h, h}},
        {0, 1.0f, {0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const VoicePans p = voice_pan_gains(c.voices, c.spread);
        EXPECT_NEAR(p[0].left, c.v0.left, 1e-6f);
        EXPECT_NEAR(p[0].right, c.v0.right, 1e-6f);
        EXPECT_NEAR(p[1].left, c.v1.left, 1e-6f);
        EXPECT_NEAR(p[1].right, c.v1.right, 1e-6f);
    }
}

// The wet signal of a left impulse arrives exactly delay x rate samples later (age 0 is this
// sample's input); even voices read the left line, so the gains are those of the even voices.
TEST(FxChorus, DelayAndVoiceGains) {
    const float b4 = std::sqrt(0.5f);
    const float pi = 3.14159265f;
    struct Case {
        std::uint8_t voices;
        float spread;
        float delay_ms;
        std::size_t at;
        float l, r;
    } cases[] = {
        {1, 1.0f, 5.0f, 240, 1.0f, 0.0f},
        {2, 1.0f, 5.0f, 240, 1.0f, 0.0f},
        {2, 0.0f, 10.0f, 480, 0.70710677f, 0.70710677f},
        {3, 1.0f, 5.0f, 240, std::sqrt(2.0f / 3.0f), std::sqrt(2.0f / 3.0f)},  // voices 0 and 2: hard left + hard right
        {4, 1.0f, 2.5f, 120, b4 + b4 * std::cos(pi / 3.0f), b4 * std::sin(pi / 3.0f)},
        {9, 1.0f, 2.5f, 120, b4 + b4 * std::cos(pi / 3.0f), b4 * std::sin(pi / 3.0f)},  // more than 4 counts as 4
    };
    for (const Case& c : cases) {
        ChorusState s = chorus_state_new(kRate);
        const auto out = left_impulse(s, still_frame(c.delay_ms, c.voices, c.spread), c.at + 10);
        EXPECT_EQ(out[c.at - 1].l, 0.0f) << int(c.voices);
        EXPECT_NEAR(out[c.at].l, c.l, 1e-5f) << int(c.voices);
        EXPECT_NEAR(out[c.at].r, c.r, 1e-5f) << int(c.voices);
    }
}

TEST(FxChorus, VoiceCountChangeWaitsForRunningCrossfade) {
    ChorusState s = chorus_state_new(kRate);
    (void)process_chorus(s, {}, still_frame(5.0f, 2, 1.0f));
    EXPECT_EQ(s.voices, 2);
    (void)process_chorus(s, {}, still_frame(5.0f, 4, 1.0f));
    EXPECT_EQ(s.voices, 4);
    EXPECT_EQ(s.previous_voices, 2);
    for (int i = 0; i < 240; ++i) (void)process_chorus(s, {}, still_frame(5.0f, 2, 1.0f));  // 5 ms
    EXPECT_EQ(s.voices, 4);
    for (int i = 0; i < 300; ++i) (void)process_chorus(s, {}, still_frame(5.0f, 2, 1.0f));
    EXPECT_EQ(s.voices, 2);
}

TEST(FxChorus, DepthNeverSwingsBelowOneSample) {
    ChorusState s = chorus_state_new(kRate);
    FxFrame f = still_frame(1.0f, 4, 1.0f);
    f.chorus_depth = 20.0f;
    f.chorus_rate = 3.0f;
    f.chorus_drift = 1.0f;
    f.chorus_tone = 3000.0f;
    for (int i = 0; i < 48000; ++i) {
        const StereoSample y = process_chorus(s, {std::sin(0.05f * static_cast<float>(i)), 0.5f}, f);
        ASSERT_TRUE(std::isfinite(y.l) && std::isfinite(y.r));
        ASSERT_LE(std::fabs(y.l), 4.0f);
    }
}

TEST(FxChorus, MixZeroPassesInput) {
    ChorusState s = chorus_state_new(kRate);
    FxFrame f = still_frame(7.0f, 3, 0.7f, 0.0f);
    f.chorus_rate = 1.0f;
    f.chorus_depth = 3.0f;
    for (int i = 0; i < 2000; ++i) {
        const StereoSample in{std::sin(0.03f * static_cast<float>(i)), -0.5f};
        const StereoSample y = process_chorus(s, in, f);
        ASSERT_EQ(y.l, in.l);
        ASSERT_EQ(y.r, in.r);
    }
}

// The four-lane triangle must equal the single-value triangle everywhere, including phases
// beyond one turn, negative phases, the corners and NaN.
TEST(FxChorus, TriangleLanesMatchSingleValues) {
    const float phases[] = {0.0f, 0.1f, 0.25f, 0.2500001f, 0.5f,   0.74999994f, 0.75f,  0.99999994f,
                            1.0f, 1.3f, 2.45f, -0.1f,      -0.75f, -3.3f,       9.0e6f, std::nanf("")};
    for (std::size_t k = 0; k + 4 <= std::size(phases); k += 4) {
        const kestrune::effects::delay::Lanes p{phases[k], phases[k + 1], phases[k + 2], phases[k + 3]};
        const kestrune::effects::delay::Lanes t = lfo_triangle_lanes(p);
        for (int lane = 0; lane < 4; ++lane) {
            const float expected = lfo_triangle(p[lane]);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(t[lane]));
            } else {
                EXPECT_EQ(t[lane], expected) << "phase " << p[lane];
            }
        }
    }
}

// With the triangle LFO (no libm sine involved) the voice sum must equal, bit for bit, voice by
// voice reads with delay_read and the pan gains summed in voice order, for every voice count.
TEST(FxChorus, VoiceSumMatchesVoiceByVoiceReads) {
    ChorusState s = chorus_state_new(kRate);
    for (int i = 0; i < 3000; ++i) {
        delay::delay_push(s.line_left, std::sin(0.01f * static_cast<float>(i)));
        delay::delay_push(s.line_right, std::cos(0.013f * static_cast<float>(i)));
    }
    const float base = 500.0f, off_a = 3.25f, off_b = -7.5f, depth = 150.0f, phase = 0.37f, phase_off = 0.3f;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        const VoicePans pans = voice_pan_gains(n, 0.7f);
        const StereoSample got = chorus_voice_sum(s, n, pans, base, off_a, off_b, 1.0f, phase, phase_off, depth);
        StereoSample want{};
        if (n == 1) {
            const float v = lfo_triangle(phase);
            want = {delay::delay_read(s.line_left, base + off_a + v * depth),
                    delay::delay_read(s.line_right, base + off_b + v * depth)};
        } else {
            for (int i = 0; i < n; ++i) {
                const float v = lfo_triangle(phase + static_cast<float>(i) * phase_off);
                const bool even = i % 2 == 0;
                const float x =
                    delay::delay_read(even ? s.line_left : s.line_right, base + (even ? off_a : off_b) + v * depth);
                want.l += pans[i].left * x;
                want.r += pans[i].right * x;
            }
        }
        EXPECT_EQ(got.l, want.l) << "voices " << int(n);
        EXPECT_EQ(got.r, want.r) << "voices " << int(n);
    }
}

// The block form against one sample at a time, bit for bit and in the state it leaves: runs of
// every length up to 70 (longer than one internal pass) through voice-count crossfades (one
// voice to several and back, so that both kinds of read meet in one sample), shape morphs, drift
// switched on and off, the tone filter on, moving and off, the spread moving, and the input
// fade after a reset.
TEST(FxChorus, RunOfSamplesEqualsSampleBySample) {
    constexpr std::size_t kSamples = 9000;
    const auto in = fx_test::noise(2 * kSamples);
    const std::uint8_t counts[] = {2, 1, 4, 3, 1, 2, 4};
    std::vector<FxFrame> frames(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        FxFrame f = still_frame(4.0f + 0.002f * static_cast<float>(i % 3000), counts[(i / 1100) % 7],
                                0.3f + 0.0001f * static_cast<float>(i % 5000), 0.7f);
        f.chorus_rate = i < 5000 ? 2.5f : 0.3f;
        f.chorus_depth = 3.0f;
        f.chorus_phase = 40.0f + static_cast<float>(i % 100);
        f.chorus_triangle = (i / 1500) % 2 == 1;  // morphs running across many runs
        f.chorus_drift = (i / 2000) % 2 == 0 ? 0.8f : 0.0f;
        f.chorus_tone = (i / 2500) % 2 == 0 ? 3000.0f + static_cast<float>(i % 400) : 20000.0f;
        frames[i] = f;
    }
    ChorusState one = chorus_state_new(kRate);
    ChorusState block = chorus_state_new(kRate);
    std::vector<StereoSample> input(kSamples), want(kSamples), got(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        input[i] = {in[2 * i], i % 1013 == 7 ? std::numeric_limits<float>::infinity() : in[2 * i + 1]};
        want[i] = process_chorus(one, input[i], frames[i]);
    }
    std::size_t len = 1;
    for (std::size_t i = 0, runs = 0; i < kSamples; i += len, ++runs) {
        len = std::min(runs * 17 % 70 + 1, kSamples - i);
        process_chorus_run(block, &frames[i], &input[i], &got[i], len);
    }
    for (std::size_t i = 0; i < kSamples; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].l), std::bit_cast<std::uint32_t>(want[i].l)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].r), std::bit_cast<std::uint32_t>(want[i].r)) << i;
    }
    EXPECT_EQ(block.lfo_phase, one.lfo_phase);
    EXPECT_EQ(block.shape_morph, one.shape_morph);
    EXPECT_EQ(block.voice_fade, one.voice_fade);
    EXPECT_EQ(block.tone_left, one.tone_left);
    EXPECT_EQ(block.drift_a.smooth2, one.drift_a.smooth2);
}

// Runs passed as one frame (what the chain gives while nothing moves) against one sample at a
// time: each stretch holds one setting for many runs, so the settled control state is taken once
// per run, and the stretches change between runs to start voice crossfades, shape morphs and the
// drift; runs of every length up to 70 cross the internal passes.
TEST(FxChorus, RunsOfOneFrameEqualSampleBySample) {
    struct Stretch {
        const char* name;
        std::uint8_t voices;
        bool triangle;
        float drift;
        float tone;
        float rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Stretch stretches[] = {
        {"two voices, sine", 2, false, 0.0f, 20000.0f, 0.6f},
        {"one voice", 1, false, 0.0f, 20000.0f, 1.3f},
        {"four voices, drift", 4, false, 0.7f, 20000.0f, 2.0f},
        {"three voices, triangle", 3, true, 0.0f, 20000.0f, 0.9f},
        {"one voice, triangle, tone", 1, true, 0.4f, 4000.0f, 0.2f},
        {"two voices, tone", 2, false, 0.0f, 2500.0f, 5.0f},
        {"rate not a number", 4, false, 0.0f, 20000.0f, nan},
        {"two voices again", 2, false, 0.0f, 20000.0f, 0.6f},
    };
    constexpr std::size_t kStretch = 3000;
    const auto noise = fx_test::noise(2 * kStretch * std::size(stretches));
    ChorusState one = chorus_state_new(kRate);
    ChorusState block = chorus_state_new(kRate);
    std::size_t t = 0;
    std::size_t runs = 0;
    for (const Stretch& st : stretches) {
        FxFrame f = still_frame(9.0f, st.voices, 0.8f, 0.6f);
        f.chorus_rate = st.rate;
        f.chorus_depth = 3.5f;
        f.chorus_phase = 75.0f;
        f.chorus_triangle = st.triangle;
        f.chorus_drift = st.drift;
        f.chorus_tone = st.tone;
        for (std::size_t done = 0; done < kStretch; ++runs) {
            const std::size_t len = std::min(runs * 13 % 70 + 1, kStretch - done);
            std::vector<FxFrame> frames(len, f);
            std::vector<StereoSample> input(len), got(len);
            for (std::size_t i = 0; i < len; ++i) input[i] = {noise[2 * (t + i)], noise[2 * (t + i) + 1]};
            process_chorus_run(block, frames.data(), input.data(), got.data(), len, true);
            for (std::size_t i = 0; i < len; ++i, ++t) {
                const StereoSample want = process_chorus(one, input[i], f);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].l), std::bit_cast<std::uint32_t>(want.l))
                    << st.name << " " << t;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].r), std::bit_cast<std::uint32_t>(want.r))
                    << st.name << " " << t;
            }
            done += len;
        }
        EXPECT_EQ(block.lfo_phase, one.lfo_phase) << st.name;
        EXPECT_EQ(block.drift_b.smooth2, one.drift_b.smooth2) << st.name;
        EXPECT_EQ(block.tone_right, one.tone_right) << st.name;
    }
}
