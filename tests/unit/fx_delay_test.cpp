// Delay lines, loop-filter coefficients and the Delay effect: exact echo times, feedback
// ratios, ping-pong order and model switching.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrune/src/effects/delay/delay_effect.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"

using namespace kestrune::effects;
using namespace kestrune::effects::delay;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A line that received 1, 2, ..., 20: the sample of age a is 20 - a.
DelayLine counting_line() {
    DelayLine line(20);
    for (int i = 1; i <= 20; ++i) delay_push(line, static_cast<float>(i));
    return line;
}

FxFrame delay_frame(float time, float feedback, std::uint8_t type, float mix = 1.0f) {
    FxFrame f;
    f.delay_time = time;
    f.delay_feedback = feedback;
    f.delay_mix = mix;
    f.delay_low_cut = 20.0f;
    f.delay_high_cut = 20000.0f;
    f.delay_type = type;
    return f;
}

struct Echoes {
    std::vector<float> l, r;
};

// Feeds `in_l`/`in_r` at sample 0 and silence after it.
Echoes run_impulse(DelayState& s, const FxFrame& f, std::size_t n, float in_l, float in_r) {
    Echoes out;
    for (std::size_t i = 0; i < n; ++i) {
        const StereoSample y = process_delay(s, i == 0 ? StereoSample{in_l, in_r} : StereoSample{}, f);
        out.l.push_back(y.l);
        out.r.push_back(y.r);
    }
    return out;
}

}  // namespace

TEST(FxDelayLine, ReadInterpolatesAndHoldsRange) {
    const DelayLine line = counting_line();
    const auto age = [](float a) { return 20.0f - a; };
    struct Case { float d; float expected; } cases[] = {
        {5.0f, age(5)},
        {5.5f, -0.0625f * age(4) + 0.5625f * age(5) + 0.5625f * age(6) - 0.0625f * age(7)},
        {0.2f, age(1)},
        {kNaN, age(1)},
        {100.0f, age(17)},  // held to n - 3
    };
    for (const Case& c : cases) EXPECT_NEAR(delay_read(line, c.d), c.expected, 1e-5f) << "d = " << c.d;
    EXPECT_EQ(delay_tap(line, 0), 20.0f);
    EXPECT_EQ(delay_tap(line, 99), 1.0f);  // held to n - 1
}

// The stereo read must give exactly the two single reads, across the wrap of the write position,
// for lines that are out of step, and for the held ends of the range.
TEST(FxDelayLine, PairReadMatchesSingleReads) {
    DelayLine a(11);
    DelayLine b(11);
    DelayLine shifted(11);
    DelayLine shorter(9);
    delay_push(shifted, 0.25f);
    const float ds[] = {0.0f, 1.0f, 1.3f, 2.75f, 5.5f, 7.9f, 8.0f, 30.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int step = 0; step < 25; ++step) {
        const float v = std::sin(0.7f * static_cast<float>(step)) + 0.1f * static_cast<float>(step);
        delay_push(a, v);
        delay_push(b, -2.0f * v + 0.5f);
        delay_push(shifted, 3.0f * v);
        delay_push(shorter, v * v);
        for (float d : ds) {
            for (const DelayLine* other : {&b, &shifted, &shorter}) {
                const auto [l, r] = delay_read_pair(a, *other, d);
                EXPECT_EQ(l, delay_read(a, d)) << "step " << step << ", d = " << d;
                EXPECT_EQ(r, delay_read(*other, d)) << "step " << step << ", d = " << d;
            }
        }
    }
}

TEST(FxDelayLine, ClearKeepsLengthAndZeroes) {
    DelayLine line = counting_line();
    delay_clear(line);
    EXPECT_EQ(line.size(), 20u);
    EXPECT_EQ(line.write_pos, 0u);
    for (float v : line.buffer) EXPECT_EQ(v, 0.0f);
}

TEST(FxDelayLine, CutCoefficients) {
    const auto one_pole = [](float f, float fs) { return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * f / fs); };
    struct Case { float low, high, rate, high_coef, low_coef; } cases[] = {
        {20.0f, 20000.0f, 48000.0f, 1.0f, 0.0f},
        {100.0f, 5000.0f, 44100.0f, one_pole(5000.0f, 44100.0f), one_pole(100.0f, 44100.0f)},
        {1.0f, 1e6f, 48000.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const auto [hc, lc] = cut_coeffs(c.low, c.high, c.rate);
        EXPECT_NEAR(hc, c.high_coef, 1e-6f);
        EXPECT_NEAR(lc, c.low_coef, 1e-6f);
    }
    // Below 22.2 Hz the range 10 .. 0.45 rate is empty: still finite coefficients.
    const auto [hc, lc] = cut_coeffs(100.0f, 5000.0f, 8.0f);
    EXPECT_TRUE(std::isfinite(hc) && std::isfinite(lc));
}

TEST(FxDelayLine, TankLengthsScaleFromReferenceRate) {
    const std::uint32_t lengths[4] = {672, 4453, 1800, 3720};
    const TankHalf half = alloc_reverb_lines(lengths, 44100.0f, 10);
    EXPECT_EQ(half.mod_delay, 996u);
    EXPECT_EQ(half.delay1, 6598u);
    EXPECT_EQ(half.ap_delay, 2667u);
    EXPECT_EQ(half.delay2, 5512u);
    EXPECT_EQ(half.mod_line.size(), 996u + 10u + 4u);
    EXPECT_EQ(scale_length(1.0f, 44100.0f, 44100.0f), 2u);  // below 3 becomes 2
}

TEST(FxDelay, LineLengthsForMaximumTime) {
    const DelayState s = delay_state_new(44100.0f);
    EXPECT_EQ(s.line_l.size(), 110327u);
    EXPECT_EQ(s.bbd_l.line.size(), 110254u);
}

// Digital echoes land exactly time x rate samples after the impulse; synced times arrive in
// the frame already converted to seconds (here at 120 BPM).
TEST(FxDelay, EchoArrivesAtExactTime) {
    struct Case { const char* name; float time; float rate; std::size_t at; } cases[] = {
        {"0.25 s", 0.25f, 48000.0f, 12000},
        {"1/4 at 120 BPM", 0.5f, 48000.0f, 24000},
        {"1/8D at 120 BPM", 0.375f, 48000.0f, 18000},
        {"1/16 at 120 BPM", 0.125f, 44100.0f, 5513},  // 5512.5: half a sample each side
        {"1/1 at 120 BPM", 2.0f, 44100.0f, 88200},
        {"10 s holds to 2.5 s", 10.0f, 8000.0f, 20000},
    };
    for (const Case& c : cases) {
        DelayState s = delay_state_new(c.rate);
        delay_reset(s);
        const Echoes out = run_impulse(s, delay_frame(c.time, 0.0f, 0), c.at + 50, 1.0f, 1.0f);
        std::size_t peak = 0;
        for (std::size_t i = 1; i < out.l.size(); ++i)
            if (std::fabs(out.l[i]) > std::fabs(out.l[peak])) peak = i;
        if (c.time * c.rate == std::floor(c.time * c.rate) || c.time > 2.5f) {
            EXPECT_EQ(peak, c.at) << c.name;
            EXPECT_NEAR(out.l[peak], 1.0f, 1e-6f) << c.name;
            EXPECT_EQ(out.l[peak - 1], 0.0f) << c.name;
            EXPECT_EQ(out.r[peak], out.l[peak]) << c.name;
        } else {
            EXPECT_NEAR(out.l[c.at] + out.l[c.at - 1], 1.0f, 0.15f) << c.name;
            EXPECT_NEAR(out.l[c.at], out.l[c.at - 1], 1e-3f) << c.name;
        }
    }
}

TEST(FxDelay, FeedbackRatios) {
    struct Case { float feedback; float ratio; } cases[] = {{0.5f, 0.5f}, {2.0f, 0.95f}, {-1.0f, 0.0f}, {kNaN, 0.0f}};
    constexpr std::size_t kPeriod = 4800;  // 0.1 s at 48 kHz
    for (const Case& c : cases) {
        DelayState s = delay_state_new(48000.0f);
        const Echoes out = run_impulse(s, delay_frame(0.1f, c.feedback, 0), 4 * kPeriod + 1, 1.0f, 1.0f);
        float expected = 1.0f;
        for (std::size_t k = 1; k <= 4; ++k) {
            EXPECT_NEAR(out.l[k * kPeriod], expected, 1e-5f) << "fb " << c.feedback << " echo " << k;
            expected *= c.ratio;
        }
    }
}

// Ping-pong: the left line takes the mono input; echoes alternate left, right, left, ...
TEST(FxDelay, PingPongStartsLeftAndAlternates) {
    constexpr float kFb = 0.5f;
    constexpr std::size_t t = 4800;
    struct Case { float in_l, in_r; } cases[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        DelayState s = delay_state_new(48000.0f);
        const Echoes out = run_impulse(s, delay_frame(0.1f, kFb, 1), 3 * t + 1, c.in_l, c.in_r);
        EXPECT_NEAR(out.l[t], 0.5f, 1e-6f);
        EXPECT_EQ(out.r[t], 0.0f);
        EXPECT_NEAR(out.r[2 * t], 0.5f * kFb, 1e-6f);
        EXPECT_EQ(out.l[2 * t], 0.0f);
        EXPECT_NEAR(out.l[3 * t], 0.5f * kFb * kFb, 1e-6f);
        EXPECT_EQ(out.r[3 * t], 0.0f);
    }
}

TEST(FxDelay, MixZeroPassesInputForEveryModel) {
    for (std::uint8_t type = 0; type < 4; ++type) {
        DelayState s = delay_state_new(48000.0f);
        const FxFrame f = delay_frame(0.01f, 0.9f, type, 0.0f);
        for (int i = 0; i < 2000; ++i) {
            const StereoSample in{std::sin(0.01f * static_cast<float>(i)), 0.25f};
            const StereoSample y = process_delay(s, in, f);
            ASSERT_EQ(y.l, in.l) << int(type);
            ASSERT_EQ(y.r, in.r) << int(type);
        }
    }
}

// Tape crossfades into running echoes; BBD takes over and a plain model later restarts from
// cleared lines.
TEST(FxDelay, ModelChanges) {
    DelayState s = delay_state_new(48000.0f);
    (void)run_impulse(s, delay_frame(0.1f, 0.9f, 0), 4000, 1.0f, 1.0f);
    // Digital -> Tape: the echo at 4800 is not interrupted.
    const Echoes tape = run_impulse(s, delay_frame(0.1f, 0.9f, 2), 1200, 0.0f, 0.0f);
    float peak = 0.0f;
    for (float v : tape.l) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5f);
    EXPECT_GT(s.tape_mix, 0.0f);
    EXPECT_LT(s.tape_mix, 0.2f);  // 200 ms ramp

    // BBD for 100 ms: the main lines stop; Digital again starts from silence.
    (void)run_impulse(s, delay_frame(0.1f, 0.9f, 3), 4800, 0.0f, 0.0f);
    EXPECT_EQ(s.bbd_mix, 1.0f);
    EXPECT_FALSE(s.main_active);
    (void)run_impulse(s, delay_frame(0.1f, 0.9f, 0), 1, 0.0f, 0.0f);
    for (float v : s.line_l.buffer) ASSERT_EQ(v, 0.0f);
}

TEST(FxDelay, BbdEchoIsDarkAndFinite) {
    DelayState s = delay_state_new(48000.0f);
    const Echoes out = run_impulse(s, delay_frame(0.05f, 0.5f, 3), 48000, 1.0f, 1.0f);
    float energy = 0.0f;
    for (std::size_t i = 2300; i < 2700; ++i) energy += out.l[i] * out.l[i];
    EXPECT_GT(energy, 1e-4f);
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(out.l[2400], out.r[2400]);  // independent clock noise per side
}

TEST(FxDelay, NonFiniteTimeHoldsAndNanInputStaysOut) {
    DelayState s = delay_state_new(48000.0f);
    (void)process_delay(s, {}, delay_frame(0.2f, 0.5f, 0));
    (void)process_delay(s, {kNaN, kNaN}, delay_frame(kNaN, 0.5f, 0));
    EXPECT_EQ(s.time, 0.2f);
    for (int i = 0; i < 20000; ++i) {
        const StereoSample y = process_delay(s, {}, delay_frame(0.2f, 0.5f, 0));
        ASSERT_TRUE(std::isfinite(y.l) && std::isfinite(y.r));
    }
}

TEST(FxDelay, TimeGlidesHalfASecondPerSecond) {
    DelayState s = delay_state_new(48000.0f);
    (void)process_delay(s, {}, delay_frame(0.3f, 0.0f, 0));
    for (int i = 0; i < 48000; ++i) (void)process_delay(s, {}, delay_frame(2.0f, 0.0f, 0));
    EXPECT_NEAR(s.time, 0.8f, 1e-3f);
}

// After a reset no old echo returns, whichever path the next samples use.
TEST(FxDelay, ResetSilencesEveryPath) {
    for (std::uint8_t before : {0, 3}) {
        for (std::uint8_t after : {0, 1, 2, 3}) {
            DelayState s = delay_state_new(48000.0f);
            (void)run_impulse(s, delay_frame(0.05f, 0.9f, before), 1000, 1.0f, 1.0f);
            delay_reset(s);
            const Echoes out = run_impulse(s, delay_frame(0.05f, 0.9f, after), 12000, 0.0f, 0.0f);
            float peak = 0.0f;
            for (float v : out.l) peak = std::max(peak, std::fabs(v));
            EXPECT_LT(peak, 0.003f) << int(before) << " -> " << int(after);  // BBD clock noise and whine only
        }
    }
}
