#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/distortion/distortion.hpp"
#include "kestrune/src/effects/distortion/lane_math.hpp"
#include "kestrune/src/effects/distortion/waveshape_lanes.hpp"

// The lane functions pass 32-byte vectors by value; everything here is inlined or test-local.
#pragma GCC diagnostic ignored "-Wpsabi"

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
    struct Case {
        DistShape shape;
        float x;
        float xp;
        float expected;
    };
    const Case cases[] = {
        {DistShape::Hard, 2.0f, 0.5f, (1.5f - 0.125f) / 1.5f},  // mean of the clipped ramp, not 1
        {DistShape::Hard, 0.5f, 0.25f, 0.375f},
        {DistShape::Hard, 3.0f, 2.0f, 1.0f},
        {DistShape::Soft, 0.7f, 0.7f, std::tanh(0.7f)},
        {DistShape::Soft, 30.0f, 20.0f, 1.0f},  // no overflow far out
        {DistShape::Fold, 1.0f, 1.0f, 1.0f},
        {DistShape::Fold, 1.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(waveshape(c.shape, c.x, c.xp), c.expected, 1e-6f)
            << "shape " << int(c.shape) << " x " << c.x << " xp " << c.xp;
    }
}

// The stereo tick runs both channels in vector lanes; each channel must come out exactly as the
// one-channel tick gives it, through shape fades, parameter moves, a NaN in one channel and a
// reset of one channel only (which leaves the two channels in different fade states).
TEST(Distortion, StereoTickEqualsTwoOneChannelTicks) {
    struct Case {
        std::uint8_t shape;
        std::uint8_t shape2;
        float drive;
        float bias;
        float presence;
        float keep;
    };
    const Case cases[] = {
        {0, 0, 6.0f, 0.1f, 3.0f, 0.3f},
        {1, 2, 20.0f, -0.4f, -12.0f, 0.0f},
        {2, 0, 3.0f, 0.7f, 7.03f, 1.0f},
        {0, 1, 1.0f, 0.0f, 0.0f, 0.5f},
    };
    const auto left = fx_test::noise(3000, 11u);
    const auto right = fx_test::noise(3000, 99u);
    for (const Case& c : cases) {
        std::array<DistortionState, 2> pair{};
        DistortionState mono_l;
        DistortionState mono_r;
        DistParams p = clean_params(1.0f);
        p.shape = c.shape;
        p.drive = c.drive;
        p.bias = c.bias;
        p.presence = c.presence;
        p.keep = c.keep;
        p.tone = 0.6f;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (i == 700) p.shape = c.shape2;
            if (i == 1500) p.presence = -p.presence;
            if (i == 1800) {
                distortion_reset(pair[1]);
                distortion_reset(mono_r);
                p.shape = c.shape;
            }
            const float l = i == 900 ? std::numeric_limits<float>::quiet_NaN() : 4.0f * left[i];
            const float r = 0.3f * right[i];
            const StereoSample y = distortion_tick_stereo(pair, StereoSample{l, r}, p, kRate);
            ASSERT_EQ(y.l, distortion_tick(mono_l, l, p, kRate)) << "shape " << int(c.shape) << " sample " << i;
            ASSERT_EQ(y.r, distortion_tick(mono_r, r, p, kRate)) << "shape " << int(c.shape) << " sample " << i;
        }
    }
}

// The bits of a frame's distortion values (the test frames differ in nothing else).
std::array<std::uint32_t, 9> dist_bits(const FxFrame& f) {
    return {std::bit_cast<std::uint32_t>(f.dist_drive),
            std::bit_cast<std::uint32_t>(f.dist_tone),
            std::bit_cast<std::uint32_t>(f.dist_mix),
            std::bit_cast<std::uint32_t>(f.dist_bias),
            std::bit_cast<std::uint32_t>(f.dist_low_cut),
            std::bit_cast<std::uint32_t>(f.dist_presence),
            std::bit_cast<std::uint32_t>(f.dist_xover),
            std::bit_cast<std::uint32_t>(f.dist_keep),
            f.dist_shape};
}

// The block form against the per-sample one, bit for bit: runs of every length 1..32, the
// parameters moving every sample or every few samples inside runs, a shape change whose crossfade
// spans many runs, the presence going to 0 dB and back, quiet and silent stretches (the Soft
// curve's small steps, empty detectors), a NaN and an oversized input, and one channel reset
// mid-stream (its first sample and its own crossfade while the other channel runs steady).
TEST(Distortion, RunOfSamplesEqualsSampleBySample) {
    struct Case {
        std::uint8_t shape;
        std::uint8_t shape2;
        float drive;
        float bias;
        float presence;
        float keep;
        float tone;
    };
    const Case cases[] = {
        {0, 2, 6.0f, 0.1f, 3.0f, 0.3f, 0.6f},
        {1, 0, 20.0f, -0.4f, -12.0f, 0.0f, 1.0f},
        {2, 1, 3.0f, 0.7f, 7.03f, 1.0f, 0.0f},
        {0, 1, 1.0f, 0.0f, 0.0f, 0.5f, 0.3f},
    };
    constexpr std::size_t kLen = 6000;
    const auto left = fx_test::noise(kLen, 5u);
    const auto right = fx_test::noise(kLen, 77u);
    for (const Case& c : cases) {
        std::vector<FxFrame> frames(kLen);
        std::vector<StereoSample> in(kLen);
        for (std::size_t i = 0; i < kLen; ++i) {
            FxFrame& f = frames[i];
            f.dist_drive = c.drive;
            f.dist_tone = c.tone;
            f.dist_mix = 0.8f;
            f.dist_bias = c.bias;
            f.dist_low_cut = 40.0f;
            f.dist_presence = c.presence;
            f.dist_xover = 200.0f;
            f.dist_keep = c.keep;
            f.dist_shape = i < 1200 ? c.shape : c.shape2;
            if (i >= 400 && i < 520) f.dist_drive = c.drive + 0.01f * static_cast<float>(i - 400);  // every sample
            if (i >= 2000 && i < 2300 && (i / 5) % 2 == 0) f.dist_bias = -c.bias;                   // steps inside runs
            if (i >= 2600 && i < 3100) f.dist_presence = 0.0f;
            if (i >= 3300 && i < 3400) f.dist_xover = 150.0f + static_cast<float>(i % 7);
            if (i >= 3700 && i < 3710) f.dist_shape = c.shape;  // a short flip: fade restarts
            float scale = 2.0f;
            if (i >= 4300 && i < 4700) scale = 1e-4f;  // small steps of the curve
            if (i >= 4700 && i < 5200) scale = 0.0f;   // detectors run empty
            in[i] = StereoSample{scale * left[i], 0.5f * scale * right[i]};
        }
        in[950].l = std::numeric_limits<float>::quiet_NaN();
        in[960].r = 1e6f;

        std::array<DistortionState, 2> block{};
        std::array<DistortionState, 2> ref{};
        std::vector<StereoSample> out(kLen);
        std::size_t len = 1;
        std::size_t runs = 0;
        for (std::size_t i = 0; i < kLen;) {
            if (i >= 5600 && i < 5640) {  // one channel back to its built state
                distortion_reset(block[1]);
                distortion_reset(ref[1]);
            }
            const std::size_t n = std::min(len, kLen - i);
            // Runs whose frames are all equal take the chain's shortcut that skips comparing them.
            bool same = true;
            for (std::size_t j = i + 1; j < i + n; ++j) same = same && dist_bits(frames[j]) == dist_bits(frames[i]);
            process_distortion_run(block, &frames[i], &in[i], &out[i], n, kRate, same);
            for (std::size_t j = i; j < i + n; ++j) {
                const StereoSample y = process_distortion(ref, in[j], frames[j], kRate);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[j].l), std::bit_cast<std::uint32_t>(y.l))
                    << "shape " << int(c.shape) << " sample " << j << " run " << n;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[j].r), std::bit_cast<std::uint32_t>(y.r))
                    << "shape " << int(c.shape) << " sample " << j << " run " << n;
            }
            i += n;
            ++runs;
            len = runs * 13 % 32 + 1;  // every length 1..32 in each 32 runs, shuffled
        }
    }
}

// The four-lane curves against the scalar ones: Hard bit for bit; Fold to float rounding; Soft
// within the rounding of its two antiderivatives divided by the step (the formula's own noise).
TEST(Waveshape, LaneCurvesMatchScalarCurves) {
    unsigned seed = 1u;
    auto uniform = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    const float scales[] = {0.05f, 1.0f, 3.0f, 30.0f};
    const float steps[] = {0.0f, 0.0004f, 0.003f, 0.2f};
    for (float scale : scales) {
        for (float step : steps) {
            for (int n = 0; n < 400; ++n) {
                const float x = scale * uniform();
                const float xp = x + step * scale * uniform();
                const lanes::v4f vx = lanes::splat(x);
                const lanes::v4f vp = lanes::splat(xp);
                EXPECT_EQ(lanes::hard_mean4(vx, vp)[0], waveshape(DistShape::Hard, x, xp)) << x << " " << xp;
                EXPECT_NEAR(lanes::fold_mean4(vx, vp)[0], waveshape(DistShape::Fold, x, xp), 4e-7f) << x << " " << xp;
                const float soft_tol = std::fabs(x - xp) <= kSoftSmallStep
                                           ? 2e-7f
                                           : 3.0f * std::numeric_limits<float>::epsilon() *
                                                     (std::fabs(x) + std::fabs(xp) + 1.0f) / std::fabs(x - xp) +
                                                 2e-7f;
                EXPECT_NEAR(lanes::shape_mean4(DistShape::Soft, vx, vp)[0], waveshape(DistShape::Soft, x, xp), soft_tol)
                    << x << " " << xp;
            }
        }
    }
}

// The lane functions against the double-precision library over the ranges the effect uses.
TEST(Waveshape, LaneMathIsAccurate) {
    // Error relative to |want|, or else relative to max(1, |want|).
    struct Range {
        const char* name;
        double lo;
        double hi;
        double tol;
        bool relative;
    };
    const Range ranges[] = {
        {"exp_d", -87.0, 3.0, 1e-14, true},       {"log1p_unit_d", 0.0, 1.0, 1e-15, false},
        {"sin_d", -2000.0, 2000.0, 1e-13, false}, {"tanh4", -12.0, 12.0, 1.2e-7, true},
        {"exp4", -4.0, 3.0, 2.5e-7, true},        {"log4", 1e-10, 1e4, 4e-7, false},
    };
    for (const Range& r : ranges) {
        double worst = 0.0;
        for (int i = 0; i <= 20000; ++i) {
            const bool log_scale = r.lo > 0.0 && r.hi / r.lo > 1e3;
            const double t = i / 20000.0;
            const double v = log_scale ? r.lo * std::pow(r.hi / r.lo, t) : r.lo + (r.hi - r.lo) * t;
            const std::string name = r.name;
            double got = 0.0;
            double want = 0.0;
            const float vf = static_cast<float>(v);
            if (name == "exp_d") {
                got = lanes::exp_d(lanes::splat_d(v))[0];
                want = std::exp(v);
            }
            if (name == "log1p_unit_d") {
                got = lanes::log1p_unit_d(lanes::splat_d(v))[0];
                want = std::log1p(v);
            }
            if (name == "sin_d") {
                got = lanes::sin_d(lanes::splat_d(v))[0];
                want = std::sin(v);
            }
            if (name == "tanh4") {
                got = lanes::tanh4(lanes::splat(vf))[0];
                want = std::tanh(static_cast<double>(vf));
            }
            if (name == "exp4") {
                got = lanes::exp4(lanes::splat(vf))[0];
                want = std::exp(static_cast<double>(vf));
            }
            if (name == "log4") {
                got = lanes::log4(lanes::splat(vf))[0];
                want = std::log(static_cast<double>(vf));
            }
            const double err = std::fabs(got - want) / (r.relative ? std::fabs(want) : std::max(1.0, std::fabs(want)));
            worst = std::max(worst, err);
        }
        EXPECT_LT(worst, r.tol) << r.name;
    }
}

// The eight-lane exp and log give each lane exactly what the four-lane ones give it (the run
// form takes two or four samples to a vector, the per-sample form one): every lane position,
// over the make-up gain's range and the detectors' mean squares down to the smallest normal.
TEST(Waveshape, EightLaneExpAndLogMatchFourLanes) {
    struct Range {
        const char* name;
        float lo;
        float hi;
        bool log_scale;
    };
    const Range ranges[] = {{"exp", -4.0f, 3.0f, false}, {"log", 1.17549435e-38f, 1e4f, true}};
    for (const Range& r : ranges) {
        const bool is_exp = std::string(r.name) == "exp";
        for (int i = 0; i < 4096; ++i) {
            lanes::v8f v8{};
            for (int lane = 0; lane < 8; ++lane) {
                const double t = static_cast<double>(8 * i + lane) / (8.0 * 4096.0 - 1.0);
                v8[lane] = static_cast<float>(r.log_scale ? r.lo * std::pow(static_cast<double>(r.hi) / r.lo, t)
                                                          : r.lo + (r.hi - r.lo) * t);
            }
            const lanes::v8f wide = is_exp ? lanes::exp8(v8) : lanes::log8(v8);
            for (int half = 0; half < 2; ++half) {
                const lanes::v4f v4{v8[4 * half], v8[4 * half + 1], v8[4 * half + 2], v8[4 * half + 3]};
                const lanes::v4f narrow = is_exp ? lanes::exp4(v4) : lanes::log4(v4);
                for (int lane = 0; lane < 4; ++lane) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(wide[4 * half + lane]),
                              std::bit_cast<std::uint32_t>(narrow[lane]))
                        << r.name << " of " << v4[lane];
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrune::effects::distortion
