#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/distortion/distortion.hpp"

namespace kestrune::effects::distortion {
namespace {

constexpr float kRate = 48000.0f;

DistParams clean_params(float mix) {
    DistParams p;
    p.drive = 1.0f;
    p.tone = 1.0f;
    p.mix = mix;
    p.bias = 0.0f;
    p.low_cut = 20.0f;
    p.presence = 0.0f;
    p.xover = 150.0f;
    p.keep = 0.0f;
    p.shape = 0;
    return p;
}

std::vector<float> run(const std::vector<float>& in, const DistParams& p) {
    DistortionState s;
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = distortion_tick(s, in[i], p, kRate);
    return out;
}

TEST(Distortion, ImpulseAtFullMixArrives31SamplesLater) {
    std::vector<float> in(256, 0.0f);
    in[0] = 0.5f;
    const auto out = run(in, clean_params(1.0f));
    std::size_t peak = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
    EXPECT_EQ(peak, kDistortionLatency);
    EXPECT_EQ(kDistortionLatency, 31u);
    // Only the half-band filters' symmetric ringing comes before it.
    for (std::size_t i = 0; i < 31; ++i) EXPECT_LT(std::fabs(out[i]), 0.15f * std::fabs(out[peak])) << i;
    for (std::size_t i = 0; i < 20; ++i) EXPECT_LT(std::fabs(out[i]), 1e-3f) << i;
}

TEST(Distortion, MixZeroIsTheDelayedLowCutAllPassedInput) {
    // At mix 0 the output is the dry path: the input through the 20 Hz low cut and the crossover
    // all-pass, 31 samples late. Built here from the same filter sections.
    const auto in = fx_test::noise(2000);
    const auto out = run(in, clean_params(0.0f));
    filter::SvfFilter lc, xa;
    std::vector<float> ref(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float hp = filter::svf_step(lc, in[i], 20.0f, filter::kSqrt2, kRate).high;
        filter::svf_flush_tiny(lc);
        const float band = filter::svf_step(xa, hp, 150.0f, filter::kSqrt2, kRate).band;
        filter::svf_flush_tiny(xa);
        ref[i] = hp - 2.0f * filter::kSqrt2 * band;
    }
    for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(out[i], 0.0f) << i;
    for (std::size_t i = 31; i < in.size(); ++i) ASSERT_NEAR(out[i], ref[i - 31], 1e-6f) << i;
}

TEST(Distortion, MixZeroPassesASineAtUnityGainWithEveryShape) {
    for (std::uint8_t shape = 0; shape < 3; ++shape) {
        DistParams p = clean_params(0.0f);
        p.drive = 20.0f;
        p.shape = shape;
        const auto in = fx_test::sine(1000.0, kRate, 9600);
        const auto out = run(in, p);
        EXPECT_NEAR(fx_test::amplitude_at(out, 1000.0, kRate, 4800, 9600), 1.0, 0.01) << "shape " << int(shape);
    }
}

TEST(Distortion, NanInputCountsAsZero) {
    auto in = fx_test::noise(200);
    auto with_nan = in;
    auto with_zero = in;
    with_nan[100] = std::numeric_limits<float>::quiet_NaN();
    with_zero[100] = 0.0f;
    DistParams p = clean_params(1.0f);
    p.drive = 8.0f;
    EXPECT_EQ(run(with_nan, p), run(with_zero, p));
}

TEST(Distortion, BiasedSoftCurveGivesSilenceForSilence) {
    DistParams p = clean_params(1.0f);
    p.bias = 0.5f;
    p.drive = 5.0f;
    const auto out = run(std::vector<float>(48000, 0.0f), p);
    EXPECT_LT(std::fabs(out.back()), 1e-4f);
}

TEST(Waveshape, AntiderivativeMeans) {
    struct Case { DistShape shape; float x; float xp; float expected; };
    const Case cases[] = {
        {DistShape::Hard, 2.0f, 0.5f, (1.5f - 0.125f) / 1.5f},  // mean of the clipped ramp, not 1
        {DistShape::Hard, 0.5f, 0.25f, 0.375f},
        {DistShape::Hard, 3.0f, 2.0f, 1.0f},
        {DistShape::Soft, 0.7f, 0.7f, std::tanh(0.7f)},
        {DistShape::Soft, 30.0f, 20.0f, 1.0f},                  // no overflow far out
        {DistShape::Fold, 1.0f, 1.0f, 1.0f},
        {DistShape::Fold, 1.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(waveshape(c.shape, c.x, c.xp), c.expected, 1e-6f)
            << "shape " << int(c.shape) << " x " << c.x << " xp " << c.xp;
    }
}

}  // namespace
}  // namespace kestrune::effects::distortion
