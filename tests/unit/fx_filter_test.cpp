#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/filter/filter_effect.hpp"
#include "kestrune/src/effects/filter/svf.hpp"
#include "kestrune/src/effects/filter/svf_response.hpp"

namespace kestrune::effects::filter {
namespace {

constexpr float kRate = 48000.0f;

// Steady-state gain of one filter at `freq` for a unit sine, with the cutoff held at `cutoff`.
double gain_at(std::uint8_t mode, float resonance, float cutoff, double freq, float rate = kRate) {
    SvfFilter f;
    f.mode = mode;
    const std::size_t n = static_cast<std::size_t>(rate);  // 1 s: Q 50 settles well within it
    const auto in = fx_test::sine(freq, rate, n);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = svf_tick(f, in[i], cutoff, resonance, rate);
    return fx_test::amplitude_at(out, freq, rate, n / 2, n);
}

TEST(SvfFilter, GainAtCutoffFollowsResonanceInEveryMode) {
    // At the cutoff the low, band and high outputs have gain 1/k with k = 2 (1 - r), r held to
    // 0..0.99; the notch has none.
    struct Case {
        std::uint8_t mode;
        float res;
        double gain;
    };
    const Case cases[] = {
        {0, 0.0f, 0.5},  {0, 0.5f, 1.0}, {0, 0.9f, 5.0}, {0, 1.0f, 50.0},  {0, -1.0f, 0.5}, {1, 0.0f, 0.5},
        {1, 0.75f, 2.0}, {2, 0.0f, 0.5}, {2, 0.9f, 5.0}, {2, 0.99f, 50.0}, {3, 0.0f, 0.0},  {3, 0.9f, 0.0},
    };
    for (const auto& c : cases) {
        const double g = gain_at(c.mode, c.res, 1000.0f, 1000.0);
        EXPECT_NEAR(g, c.gain, 0.01 * c.gain + 2e-3) << "mode " << int(c.mode) << " res " << c.res;
    }
}

TEST(SvfFilter, CutoffIsHeldToTheUsableRange) {
    // 30 kHz at 44.1 kHz behaves like 0.45 x 44100 = 19845 Hz; 5 Hz like 20 Hz; NaN like 20 Hz.
    const float rate = 44100.0f;
    EXPECT_DOUBLE_EQ(gain_at(0, 0.3f, 30000.0f, 10000.0, rate), gain_at(0, 0.3f, 19845.0f, 10000.0, rate));
    EXPECT_DOUBLE_EQ(gain_at(1, 0.3f, 5.0f, 100.0, rate), gain_at(1, 0.3f, 20.0f, 100.0, rate));
    EXPECT_DOUBLE_EQ(gain_at(1, 0.3f, std::numeric_limits<float>::quiet_NaN(), 100.0, rate),
                     gain_at(1, 0.3f, 20.0f, 100.0, rate));
}

TEST(SvfFilter, LowSampleRatesStayFinite) {
    // Below 44.4 Hz the upper cutoff bound 0.45 x rate is under the 20 Hz floor; the upper bound
    // wins instead of an undefined clamp, and the output stays finite.
    for (const float rate : {40.0f, 1.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SvfFilter f;
        float y = 0.0f;
        for (int i = 0; i < 100; ++i) y = svf_tick(f, i % 2 ? 1.0f : -1.0f, 1000.0f, 0.5f, rate);
        EXPECT_TRUE(std::isfinite(y)) << "rate " << rate;
        EXPECT_LE(f.cached_cutoff, 0.45f * max_safe(rate, 1.0f)) << "rate " << rate;
    }
}

TEST(SvfFilter, ConstantInputSettlesByMode) {
    struct Case {
        std::uint8_t mode;
        float expected;
    };
    for (const Case c : {Case{0, 0.7f}, Case{1, 0.0f}, Case{3, 0.7f}}) {
        SvfFilter f;
        f.mode = c.mode;
        float y = 0.0f;
        for (int i = 0; i < 48000; ++i) y = svf_tick(f, 0.7f, 200.0f, 0.2f, kRate);
        EXPECT_NEAR(y, c.expected, 1e-5f) << "mode " << int(c.mode);
    }
}

TEST(SvfFilter, OneStepGivesAllThreeOutputsConsistentWithTick) {
    // Asking for several responses must not step the filter twice: each mode's svf_tick equals the
    // matching output of a single svf_step from the same state.
    SvfFilter a;
    for (int i = 0; i < 50; ++i) svf_tick(a, std::sin(0.3f * i), 800.0f, 0.4f, kRate);
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        SvfFilter all = a;
        SvfFilter one = a;
        one.mode = mode;
        const SvfOutputs o = svf_step(all, 0.25f, 800.0f, svf_damping(0.4f), kRate);
        EXPECT_EQ(svf_tick(one, 0.25f, 800.0f, 0.4f, kRate), svf_select(o, mode));
        EXPECT_EQ(one.state1, all.state1);
        EXPECT_EQ(one.state2, all.state2);
    }
}

TEST(SvfFilter, NonFiniteStateRestartsFromZero) {
    SvfFilter fresh;
    SvfFilter broken;
    for (int i = 0; i < 10; ++i) svf_tick(broken, 1.0f, 500.0f, 0.5f, kRate);
    broken.state1 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(svf_tick(broken, 0.3f, 500.0f, 0.5f, kRate), svf_tick(fresh, 0.3f, 500.0f, 0.5f, kRate));
}

// The Filter effect's run of one frame against one sample at a time, bit for bit and in the
// states it leaves: every mode, cutoffs and resonances out of range or not numbers, and inputs
// that break one channel's filter (it must restart from zero on the next sample, the other
// channel untouched), over runs of many lengths with the frame changing between runs.
TEST(FilterEffect, RunOfOneFrameEqualsSampleBySample) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint8_t mode;
        float cutoff;
        float resonance;
        float mix;
    };
    const Case cases[] = {
        {"low-pass", 0, 900.0f, 0.2f, 0.5f},          {"high-pass", 1, 3000.0f, 0.7f, 1.0f},
        {"band-pass", 2, 250.0f, 0.95f, 0.8f},        {"notch", 3, 1200.0f, 0.0f, 0.3f},
        {"cutoff above range", 0, 1e9f, 1.5f, 1.0f},  {"cutoff not a number", 2, nan, nan, 0.6f},
        {"mode out of range", 9, 700.0f, 0.4f, 0.5f},
    };
    const auto noise = fx_test::noise(20000);
    FilterStates one{};
    FilterStates run{};
    std::size_t t = 0;
    std::size_t runs = 0;
    for (const Case& c : cases) {
        FxFrame f;
        f.filter_mode = c.mode;
        f.filter_cutoff = c.cutoff;
        f.filter_res = c.resonance;
        f.filter_mix = c.mix;
        for (std::size_t done = 0; done < 2000; ++runs) {
            const std::size_t len = std::min<std::size_t>(runs * 7 % 33 + 1, 2000 - done);
            std::vector<StereoSample> in(len), got(len);
            for (std::size_t i = 0; i < len; ++i) {
                const std::size_t k = t + i;
                in[i] = {k % 401 == 17 ? inf : noise[k % noise.size()],
                         k % 577 == 3 ? nan : noise[(k + 5) % noise.size()]};
            }
            process_filter_run(run, f, in.data(), got.data(), len, kRate);
            for (std::size_t i = 0; i < len; ++i, ++t) {
                const StereoSample want = process_filter(one, in[i], f, kRate);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].l), std::bit_cast<std::uint32_t>(want.l))
                    << c.name << " " << t;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].r), std::bit_cast<std::uint32_t>(want.r))
                    << c.name << " " << t;
            }
            done += len;
        }
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(run[ch].state1), std::bit_cast<std::uint32_t>(one[ch].state1))
                << c.name;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(run[ch].state2), std::bit_cast<std::uint32_t>(one[ch].state2))
                << c.name;
        }
    }
}

TEST(ClampSafe, DefinedForEveryInput) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(clamp_safe(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_safe(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_safe(nan, 20.0f, 100.0f), 20.0f);
    EXPECT_EQ(clamp_safe(30.0f, 20.0f, 0.45f), 0.45f);  // lo > hi: the upper bound wins
    EXPECT_EQ(clamp_safe(nan, 20.0f, 0.45f), 0.45f);
    EXPECT_EQ(clamp_safe(3.0f, nan, 2.0f), 2.0f);  // a NaN bound does not clamp
    EXPECT_EQ(clamp_safe(3.0f, 0.0f, nan), 3.0f);
}

// The analytic response the editor draws is the filter's own: measured gains of svf_tick agree
// with svf_magnitude across modes, resonances and frequencies.
TEST(SvfFilter, MagnitudeMatchesTheRunningFilter) {
    struct Case {
        std::uint8_t mode;
        float res;
        float cutoff;
        double freq;
    };
    const Case cases[] = {
        {0, 0.0f, 1000.0f, 500.0},   {0, 0.9f, 1000.0f, 1000.0},  {0, 0.9f, 1000.0f, 4000.0},
        {1, 0.2f, 300.0f, 100.0},    {1, 0.6f, 8000.0f, 12000.0}, {2, 0.5f, 2000.0f, 700.0},
        {2, 0.99f, 2000.0f, 2000.0}, {3, 0.3f, 1000.0f, 1300.0},  {7, 0.4f, 25000.0f, 15000.0},
        {0, 0.2f, 5.0f, 60.0},
    };
    for (const auto& c : cases) {
        const double measured = gain_at(c.mode == 7 ? 0 : c.mode, c.res, c.cutoff, c.freq);
        const double drawn = svf_magnitude(c.mode, c.cutoff, c.res, static_cast<float>(c.freq), kRate);
        EXPECT_NEAR(drawn, measured, 0.005 * measured + 1e-3)
            << "mode " << int(c.mode) << " res " << c.res << " fc " << c.cutoff << " f " << c.freq;
    }
    // A notch at its cutoff has no output; NaN settings answer finite values.
    EXPECT_LT(svf_magnitude(3, 1000.0f, 0.5f, 1000.0f, kRate), 1e-3f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isfinite(svf_magnitude(0, nan, nan, 1000.0f, kRate)));
    EXPECT_TRUE(std::isfinite(svf_magnitude(0, 1000.0f, 0.5f, 30000.0f, kRate))) << "beyond Nyquist";
}

}  // namespace
}  // namespace kestrune::effects::filter
