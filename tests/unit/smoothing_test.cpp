/*
 * Checks the arithmetic behind gliding effect values: the per-sample coefficient for a sample
 * rate, the rate in hertz for a tempo-synced choice, and the two-lane smoother stepped towards its
 * targets. The first two are tables that mix ordinary input with zero, negative, infinite and NaN
 * values, which must still give usable results. The last steps one smoother until it lands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrune/src/effects/smoothing/exp_smoother.hpp"
#include "kestrune/src/effects/smoothing/smoothing_coeff.hpp"
#include "kestrune/src/effects/smoothing/tempo_sync.hpp"

namespace kestrune::effects::smoothing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SmoothingCoeff, RatesIncludingUnusableOnes) {
    // The 240 is 5 ms at 48 kHz, in samples. Unusable rates are expected to give this same
    // coefficient.
    const float at48k = 1.0f - std::exp(-1.0f / 240.0f);
    struct Case {
        float rate;
        float expected;
    };
    const Case cases[] = {
        {44100.0f, 0.0045249f},
        {48000.0f, at48k},
        {0.0f, at48k},
        {-44100.0f, at48k},
        {kInf, at48k},
        {kNaN, at48k},
        {0.5f, 1.0f - std::exp(-200.0f)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(smoothing_coeff(c.rate), c.expected, 1e-7f) << "rate " << c.rate;
    }
    // Ties the reference to a plain number, since several rows above are compared only with at48k
    // itself.
    EXPECT_NEAR(at48k, 0.0041580f, 1e-7f);
}

TEST(TempoSyncRate, ChoicesAndTempoLimits) {
    struct Case {
        std::uint8_t choice;
        float bpm;
        bool synced;
        float rate;
    };
    // The rate is quarter notes per second divided by the length in quarters: 120 BPM gives 2 per
    // second, so 4/1, 16 quarters long, gives 2 / 16 = 0.125 Hz.
    const Case cases[] = {
        {5, 120.0f, true, 2.0f},             // 1/4 at 120 BPM
        {1, 120.0f, true, 0.125f},           // 4/1
        {5, 0.5f, true, 1.0f / 60.0f},       // held to 1 BPM
        {5, 5000.0f, true, 999.0f / 60.0f},  // held to 999 BPM
        {5, kNaN, true, 2.0f},               // non-finite tempo uses 120
        {5, -kInf, true, 2.0f},
        {6, 120.0f, true, 2.0f / 0.6666667f},
        {11, 120.0f, true, 2.0f / 0.16666667f},
        {12, 120.0f, true, 16.0f},
        {0, 140.0f, false, 0.0f},
        {13, 120.0f, false, 0.0f},  // unknown choice: not synced
    };
    for (const auto& c : cases) {
        const TempoSyncRate r = tempo_sync_rate(c.choice, c.bpm);
        EXPECT_EQ(r.synced, c.synced) << "choice " << int(c.choice) << " bpm " << c.bpm;
        if (c.synced) {
            EXPECT_NEAR(r.rate_hz, c.rate, 1e-5f * c.rate) << "choice " << int(c.choice);
        }
    }
}

TEST(ExpSmoother, LanesLandExactlyOnTheirTargets) {
    ExpSmoother s(44100.0f);
    int steps = 0;
    // The exact comparison is deliberate, as the smoother must reach its target and not just
    // approach it. The step limit turns one that never lands into a failure instead of a hang.
    while (s.values[0] != 1.0f && steps < 100000) {
        exp_smoother_step(s, 1.0f, 0.0f);
        ++steps;
    }
    EXPECT_EQ(s.values[0], 1.0f);
    EXPECT_EQ(s.values[1], 0.0f);
    // ln(1e5) time constants of 5 ms at 44.1 kHz: about 2540 samples.
    EXPECT_NEAR(steps, 2540, 30);
    // A NaN would survive ordinary smoothing arithmetic for good, so the lane must take its target
    // in a single step.
    s.values[1] = kNaN;
    exp_smoother_step(s, 1.0f, 1.0f);
    EXPECT_EQ(s.values[1], 1.0f);
}

}  // namespace
}  // namespace kestrune::effects::smoothing
