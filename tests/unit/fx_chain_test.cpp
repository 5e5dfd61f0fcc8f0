#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/chain/fx_chain.hpp"

namespace kestrune::effects::chain {
namespace {

using K = FxKind;
constexpr float kRate = 48000.0f;  // 10 ms = 480 samples

TEST(SanitizeFxOrder, Examples) {
    struct Case {
        std::vector<std::int32_t> values;
        FxOrder expected;
    };
    const Case cases[] = {
        {{3, 3, 0, 9, 1, 8, 2, 2},
         {K::Chorus, K::Filter, K::Rotary, K::Distortion, K::Flanger, K::Delay, K::Reverb, K::EQ}},
        {{2, 2, 2, 2, 2, 2, 2, 2},
         {K::Distortion, K::Filter, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::EQ, K::Rotary}},
        {{}, {K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::Reverb, K::EQ, K::Rotary}},
        {{8, 7, 6, 5, 4, 3, 2, 1, 1},
         {K::Rotary, K::EQ, K::Reverb, K::Delay, K::Flanger, K::Chorus, K::Distortion, K::Filter}},
        {{-1, 100, 5}, {K::Delay, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Reverb, K::EQ, K::Rotary}},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_fx_order(c.values), c.expected);
}

// Every kind's mix (and the filter wide open) so that each enabled kind runs.
FxFrame busy_frame() {
    FxFrame f;
    f.filter_cutoff = 1000.0f;
    f.filter_res = 0.3f;
    f.filter_mix = 1.0f;
    f.dist_drive = 4.0f;
    f.dist_tone = 0.5f;
    f.dist_mix = 1.0f;
    f.dist_low_cut = 20.0f;
    f.dist_xover = 150.0f;
    f.chorus_rate = 0.6f;
    f.chorus_depth = 4.0f;
    f.chorus_delay = 12.0f;
    f.chorus_mix = 0.5f;
    f.chorus_spread = 1.0f;
    f.chorus_tone = 20000.0f;
    f.chorus_voices = 2;
    f.flanger_rate = 0.25f;
    f.flanger_depth = 2.0f;
    f.flanger_delay = 3.0f;
    f.flanger_feedback = 0.5f;
    f.flanger_mix = 0.5f;
    f.flanger_damp = 20000.0f;
    f.delay_time = 0.3f;
    f.delay_feedback = 0.35f;
    f.delay_mix = 0.5f;
    f.delay_low_cut = 20.0f;
    f.delay_high_cut = 20000.0f;
    f.reverb_size = 0.6f;
    f.reverb_damp = 0.5f;
    f.reverb_width = 0.8f;
    f.reverb_mix = 0.3f;
    f.eq_low_cut = 20.0f;
    f.eq_low_freq = 120.0f;
    f.eq_mid_freq = 1000.0f;
    f.eq_mid_gain = 6.0f;
    f.eq_mid_q = 1.0f;
    f.eq_high_freq = 6000.0f;
    f.eq_high_cut = 20000.0f;
    f.eq_mix = 1.0f;
    f.rotary_distance = 0.6f;
    f.rotary_spread = 120.0f;
    f.rotary_mix = 1.0f;
    f.rotary_speed = 2;
    return f;
}

std::array<bool, kFxKinds> only(K kind) {
    std::array<bool, kFxKinds> e{};
    e[fx_index(kind)] = true;
    return e;
}

const FxOrder kIdentity = sanitize_fx_order({});

TEST(FxChain, AllOffPassesTheInputExactly) {
    FxChain c(kRate);
    set_fx_state(c, std::array<bool, kFxKinds>{}, kIdentity);
    const FxFrame f = busy_frame();
    for (const float x : fx_test::noise(2000)) {
        const StereoSample y = run_fx_slots(c, f, StereoSample{x, x * 0.5f});
        ASSERT_EQ(y.l, x);
        ASSERT_EQ(y.r, x * 0.5f);
    }
}

TEST(FxChain, SwitchingOnFadesInAndSwitchingOffFadesOutOver10ms) {
    FxChain c(kRate);
    set_fx_state(c, std::array<bool, kFxKinds>{}, kIdentity);
    const FxFrame f = busy_frame();
    run_fx_slots(c, f, StereoSample{0.1f, 0.1f});
    set_fx_state(c, only(K::Filter), kIdentity);  // newly enabled
    const std::size_t k = fx_index(K::Filter);
    for (int i = 0; i < 240; ++i) run_fx_slots(c, f, StereoSample{0.1f, 0.1f});
    EXPECT_NEAR(c.fade_gain[k], 0.5f, 1e-4f);
    EXPECT_NEAR(c.warmup[k], 0.5f, 1e-4f);
    for (int i = 0; i < 240; ++i) run_fx_slots(c, f, StereoSample{0.1f, 0.1f});
    EXPECT_EQ(c.fade_gain[k], 1.0f);

    set_fx_state(c, std::array<bool, kFxKinds>{}, kIdentity);
    for (int i = 0; i < 479; ++i) run_fx_slots(c, f, StereoSample{0.1f, 0.1f});
    EXPECT_TRUE(c.running[k]);  // still processed while it fades out
    for (int i = 0; i < 2; ++i) run_fx_slots(c, f, StereoSample{0.1f, 0.1f});
    EXPECT_FALSE(c.running[k]);
    EXPECT_EQ(c.fade_gain[k], 0.0f);
}

TEST(FxChain, OffThenOnBeforeStoppingKeepsRunningWithoutRestart) {
    FxChain c(kRate);
    set_fx_state(c, only(K::Filter), kIdentity);
    const FxFrame f = busy_frame();
    for (int i = 0; i < 1000; ++i) run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    set_fx_state(c, std::array<bool, kFxKinds>{}, kIdentity);
    for (int i = 0; i < 100; ++i) run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    set_fx_state(c, only(K::Filter), kIdentity);
    const float state = c.filter_states[0].state2;
    run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    EXPECT_TRUE(c.running[fx_index(K::Filter)]);
    EXPECT_NE(c.filter_states[0].state2, 0.0f);
    EXPECT_NE(state, 0.0f);
    EXPECT_EQ(c.warmup[fx_index(K::Filter)], 1.0f);
}

TEST(FxChain, MixZeroIdlesAndRaisingItRestartsFromClearedStateAtFullGain) {
    FxChain c(kRate);
    set_fx_state(c, only(K::Filter), kIdentity);  // on from the start: not newly enabled
    FxFrame f = busy_frame();
    const std::size_t k = fx_index(K::Filter);
    for (int i = 0; i < 1000; ++i) run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    EXPECT_NE(c.filter_states[0].state2, 0.0f);

    f.filter_mix = 0.0f;
    const StereoSample idle = run_fx_slots(c, f, StereoSample{0.3f, 0.2f});
    EXPECT_FALSE(c.running[k]);
    EXPECT_EQ(idle.l, 0.3f);
    EXPECT_EQ(idle.r, 0.2f);

    f.filter_mix = 1.0f;
    run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    EXPECT_TRUE(c.running[k]);
    EXPECT_EQ(c.fade_gain[k], 1.0f);             // full gain: only the input warms up
    EXPECT_EQ(c.filter_states[0].state1, 0.0f);  // cleared, then fed the silent first warm-up sample
    EXPECT_EQ(c.filter_states[0].state2, 0.0f);
}

TEST(FxChain, DistortionNeverIdlesByMixAndAlwaysFadesInFromZero) {
    FxChain c(kRate);
    set_fx_state(c, only(K::Distortion), kIdentity);  // not newly enabled
    FxFrame f = busy_frame();
    f.dist_mix = 0.0f;
    run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    const std::size_t k = fx_index(K::Distortion);
    EXPECT_TRUE(c.running[k]);
    EXPECT_NEAR(c.fade_gain[k], 1.0f / 480.0f, 1e-7f);
    EXPECT_TRUE(distortion_enabled(c));
}

TEST(FxChain, ResetStopsEverythingAndRestartsCleanly) {
    FxChain c(kRate);
    set_fx_state(c, only(K::Filter), kIdentity);
    const FxFrame f = busy_frame();
    for (int i = 0; i < 1000; ++i) run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    c.reset();
    for (const bool r : c.running) EXPECT_FALSE(r);
    EXPECT_EQ(c.filter_states[0].state2, 0.0f);
    EXPECT_TRUE(c.enabled[fx_index(K::Filter)]);
    run_fx_slots(c, f, StereoSample{0.3f, 0.3f});
    EXPECT_TRUE(c.running[fx_index(K::Filter)]);
}

TEST(FxChain, InvalidOrderIsSanitizedAndEveryKindRunsOnce) {
    FxChain c(kRate);
    FxOrder bad{};
    bad.fill(K::Rotary);
    set_fx_state(c, std::array<bool, kFxKinds>{}, bad);
    EXPECT_TRUE(is_fx_permutation(c.order));
    EXPECT_EQ(c.order[0], K::Rotary);
}

// Runs of up to kFxBlockMax samples give the same output, bit for bit, as the same samples one
// at a time, through fades in and out, idle stretches inside a run, restarts and a changed order.
TEST(FxChain, BlockRunsMatchSampleBySample) {
    FxChain one(kRate);
    FxChain block(kRate);
    std::array<bool, kFxKinds> all{};
    all.fill(true);
    const FxOrder order = sanitize_fx_order(std::vector<std::int32_t>{8, 2, 1, 3, 7, 4, 6, 5});
    struct Stage {
        std::array<bool, kFxKinds> enabled;
        FxOrder order;
        std::size_t samples;
    };
    std::array<bool, kFxKinds> some = all;
    some[fx_index(K::Delay)] = false;
    some[fx_index(K::Filter)] = false;
    const Stage stages[] = {
        {all, kIdentity, 1500},  // fades in, warms up, settles
        {some, kIdentity, 700},  // two slots fade out and stop
        {all, order, 900},       // they restart, in another order
        {std::array<bool, kFxKinds>{}, order, 600},
    };
    const auto noise = fx_test::noise(4000);
    std::size_t t = 0;
    std::array<FxFrame, kFxBlockMax> frames{};
    std::array<StereoSample, kFxBlockMax> io{};
    for (const Stage& stage : stages) {
        set_fx_state(one, stage.enabled, stage.order);
        set_fx_state(block, stage.enabled, stage.order);
        std::size_t done = 0;
        std::size_t run = 1;
        while (done < stage.samples) {
            const std::size_t n = std::min({run, kFxBlockMax, stage.samples - done});
            std::array<StereoSample, kFxBlockMax> expected{};
            for (std::size_t i = 0; i < n; ++i, ++t) {
                FxFrame f = busy_frame();
                // Mixes drop to 0 now and then inside runs: the slot idles and restarts.
                if (t % 1000 >= 600 && t % 1000 < 603) f.chorus_mix = 0.0f;
                if (t % 1300 >= 1000 && t % 1300 < 1005) f.rotary_mix = 0.0f;
                f.filter_cutoff = 500.0f + static_cast<float>(t % 300);
                frames[i] = f;
                io[i] = StereoSample{noise[t % noise.size()], 0.5f * noise[(t + 7) % noise.size()]};
                expected[i] = run_fx_slots(one, f, io[i]);
            }
            run_fx_block(block, frames.data(), io.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(io[i].l, expected[i].l) << "sample " << t - n + i;
                ASSERT_EQ(io[i].r, expected[i].r) << "sample " << t - n + i;
            }
            done += n;
            run = run % 29 + 3;  // run lengths 1, 4, 7, ..., up to 31, and kFxBlockMax
        }
    }
    EXPECT_EQ(one.running, block.running);
    EXPECT_EQ(one.fade_gain, block.fade_gain);
}

// Runs whose frames are all one frame (what the plug-in passes while nothing moves) give the
// same output as the slot loop: the frame changes only between runs, mixes drop to 0 for whole
// runs, and the EQ is on with no band active, then with a band fading in and out, on inputs
// its clamp must clean.
TEST(FxChain, RunsOfOneFrameMatchTheSlotLoop) {
    FxChain one(kRate);
    FxChain block(kRate);
    std::array<bool, kFxKinds> all{};
    all.fill(true);
    // The EQ first, so that the odd inputs reach it as they are.
    const FxOrder eq_first = sanitize_fx_order(std::vector<std::int32_t>{7});
    set_fx_state(one, all, eq_first);
    set_fx_state(block, all, eq_first);
    const auto noise = fx_test::noise(4000);
    const float odd_inputs[] = {-0.0f, 150.0f, -1e9f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    std::array<FxFrame, kFxBlockMax> frames{};
    std::array<StereoSample, kFxBlockMax> io{};
    std::size_t t = 0;
    std::size_t run = 1;
    for (std::size_t r = 0; r < 240; ++r) {
        FxFrame f = busy_frame();
        f.eq_mix = 0.7f;
        f.eq_low_cut = 0.0f;
        f.eq_high_cut = 20000.0f;
        f.eq_mid_gain = 0.0f;                          // every band off ...
        if (r >= 80 && r < 120) f.eq_mid_gain = 6.0f;  // ... but here, and it fades out after
        if (r % 17 == 5) f.chorus_mix = 0.0f;
        if (r % 23 == 9) f.eq_mix = 0.0f;
        f.filter_cutoff = 400.0f + 10.0f * static_cast<float>(r % 40);
        const std::size_t n = std::min(run, kFxBlockMax);
        std::array<StereoSample, kFxBlockMax> expected{};
        for (std::size_t i = 0; i < n; ++i, ++t) {
            frames[i] = f;
            const float x = t % 97 < 5 ? odd_inputs[t % 97] : noise[t % noise.size()];
            io[i] = StereoSample{x, -0.5f * noise[(t + 3) % noise.size()]};
            expected[i] = run_fx_slots(one, f, io[i]);
        }
        run_fx_block(block, frames.data(), io.data(), n, true);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::memcmp(&io[i], &expected[i], sizeof(StereoSample)), 0) << "sample " << t - n + i;
        }
        run = run % 31 + 2;
    }
    EXPECT_EQ(one.running, block.running);
    EXPECT_EQ(one.fade_gain, block.fade_gain);
}

TEST(FxChain, AllEffectsOnStayFinite) {
    FxChain c(kRate);
    std::array<bool, kFxKinds> all{};
    all.fill(true);
    set_fx_state(c, all, sanitize_fx_order(std::vector<std::int32_t>{2, 1, 7, 3, 4, 5, 8, 6}));
    set_reverb_predelay(c, 0.02f);
    const FxFrame f = busy_frame();
    for (const float x : fx_test::noise(48000)) {
        const StereoSample y = run_fx_slots(c, f, StereoSample{x, x});
        ASSERT_TRUE(std::isfinite(y.l) && std::isfinite(y.r));
    }
    const auto phases = rotor_phases(c);
    EXPECT_GT(phases.horn, 0.0);
}

// Whatever the Delay did before (nothing for minutes, or ran past the end of its lines and was
// switched off), once switched on it answers from its first sample exactly as a new one.
TEST(FxChain, DelaySwitchedOnAfterLongOffSoundsLikeANewOne) {
    struct Case {
        float ran_s;  // seconds the Delay ran before it was switched off (0: never)
        float off_s;  // seconds off before it is switched on
        std::uint8_t type;
    };
    const Case cases[] = {
        {0.0f, 0.1f, 0},  {0.0f, 120.0f, 0}, {0.0f, 60.0f, 1}, {0.0f, 60.0f, 2},
        {0.0f, 60.0f, 3}, {0.5f, 60.0f, 0},  {3.0f, 60.0f, 0}, {3.0f, 60.0f, 2},
        // (A BBD that ran before differs from a new one by its clock noise, which runs on.)
    };
    const std::vector<float> noise = fx_test::noise(4800);
    for (const Case& c : cases) {
        FxFrame f = busy_frame();
        f.delay_time = 0.25f;
        f.delay_feedback = 0.7f;
        f.delay_mix = 0.5f;
        f.delay_type = c.type;
        const auto input = [&](std::size_t i) {
            const float x = noise[i % noise.size()];
            return StereoSample{x, -0.5f * x};
        };
        FxChain used(kRate);
        set_fx_state(used, std::array<bool, kFxKinds>{}, kIdentity);
        (void)run_fx_slots(used, f, input(0));
        set_fx_state(used, only(K::Delay), kIdentity);
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.ran_s * kRate); ++i)
            (void)run_fx_slots(used, f, input(i));
        set_fx_state(used, std::array<bool, kFxKinds>{}, kIdentity);
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.off_s * kRate); ++i)
            (void)run_fx_slots(used, f, input(i));
        set_fx_state(used, only(K::Delay), kIdentity);
        FxChain fresh(kRate);
        set_fx_state(fresh, std::array<bool, kFxKinds>{}, kIdentity);
        (void)run_fx_slots(fresh, f, input(0));
        set_fx_state(fresh, only(K::Delay), kIdentity);
        bool same = true;
        float wet = 0.0f;
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(kRate) && same; ++i) {
            const StereoSample a = run_fx_slots(used, f, input(i));
            const StereoSample b = run_fx_slots(fresh, f, input(i));
            same = std::memcmp(&a, &b, sizeof a) == 0;
            EXPECT_TRUE(same) << "ran " << c.ran_s << " s, off " << c.off_s << " s, type " << int(c.type) << ", sample "
                              << i;
            if (i >= 12000 && i < 14400) wet = std::max(wet, std::fabs(a.l - 0.5f * input(i).l));
        }
        EXPECT_GT(wet, 0.01f) << "the echo is heard, type " << int(c.type);
    }
}

}  // namespace
}  // namespace kestrune::effects::chain
