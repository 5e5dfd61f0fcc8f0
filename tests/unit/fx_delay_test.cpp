// Delay lines, loop-filter coefficients and the Delay effect: exact echo times, feedback
// ratios, ping-pong order and model switching.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "kestrune/src/effects/delay/delay_effect.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/delay/lane_tanh.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"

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
    struct Case {
        float d;
        float expected;
    } cases[] = {
        {5.0f, age(5)},    {5.5f, -0.0625f * age(4) + 0.5625f * age(5) + 0.5625f * age(6) - 0.0625f * age(7)},
        {0.2f, age(1)},    {kNaN, age(1)},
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

// Lane reads must give exactly the single reads of their own lines, for every lane count, across
// the wrap of each line's write position, for tiny lines (fewer than 4 samples) and for the held
// ends of the range; unused lanes read 0.
TEST(FxDelayLine, LaneReadsMatchSingleReads) {
    DelayLine a(11);
    DelayLine shifted(11);
    DelayLine shorter(9);
    DelayLine tiny(3);
    delay_push(shifted, 0.25f);
    const float ds[] = {0.0f, 1.0f, 1.3f, 2.75f, 5.5f, 7.9f, 8.0f, 30.0f, -4.0f, kNaN};
    const DelayLine* const lines[4] = {&a, &shifted, &shorter, &tiny};
    for (int step = 0; step < 25; ++step) {
        const float v = std::sin(0.7f * static_cast<float>(step)) + 0.1f * static_cast<float>(step);
        delay_push(a, v);
        delay_push(shifted, 3.0f * v);
        delay_push(shorter, v * v);
        delay_push(tiny, -v);
        for (std::size_t k = 0; k < std::size(ds); ++k) {
            // Each lane at a different position in the table, so lanes never share a delay.
            const Lanes d{ds[k], ds[(k + 3) % std::size(ds)], ds[(k + 5) % std::size(ds)], ds[(k + 8) % std::size(ds)]};
            const Lanes r4 = delay_read_lanes<4>(lines, d);
            const Lanes r2 = delay_read_lanes<2>(lines, d);
            for (int lane = 0; lane < 4; ++lane) {
                EXPECT_EQ(r4[lane], delay_read(*lines[lane], d[lane])) << "step " << step << ", lane " << lane;
                EXPECT_EQ(r2[lane], lane < 2 ? delay_read(*lines[lane], d[lane]) : 0.0f) << "step " << step;
            }
        }
    }
}

// The stereo-pair readers (alternating lanes, and a prepared read point) must give exactly the
// single reads across the wrap of the write position and at the held ends of the range; a pair
// that is not in step (other length or write position) takes the general path, still exact.
TEST(FxDelayLine, StereoPairReadersMatchSingleReads) {
    DelayLine a(13);
    DelayLine b(13);
    DelayLine shifted(13);
    DelayLine shorter(9);
    delay_push(shifted, 0.5f);
    const float ds[] = {0.0f, 1.0f, 1.3f, 2.75f, 5.5f, 9.9f, 10.0f, 30.0f, -1.0f, kNaN};
    ReadPoint point;
    for (int step = 0; step < 30; ++step) {
        const float v = std::cos(0.9f * static_cast<float>(step)) + 0.05f * static_cast<float>(step);
        delay_push(a, v);
        delay_push(b, 0.5f - v);
        delay_push(shifted, 2.0f * v);
        delay_push(shorter, v * v);
        for (std::size_t k = 0; k < std::size(ds); ++k) {
            const Lanes d{ds[k], ds[(k + 3) % std::size(ds)], ds[(k + 5) % std::size(ds)], ds[(k + 8) % std::size(ds)]};
            for (const DelayLine* other : {&b, &shifted, &shorter}) {
                const Lanes r4 = delay_read_alternating<4>(a, *other, d);
                const Lanes r2 = delay_read_alternating<2>(a, *other, d);
                for (int lane = 0; lane < 4; ++lane) {
                    const float want = delay_read(lane % 2 == 0 ? a : *other, d[lane]);
                    EXPECT_EQ(r4[lane], want) << "step " << step << ", lane " << lane;
                    EXPECT_EQ(r2[lane], lane < 2 ? want : 0.0f) << "step " << step << ", lane " << lane;
                }
            }
            ASSERT_TRUE(update_read_point(point, a.size(), ds[k]));
            const auto [l, r] = delay_read_pair_at(a, b, point);
            EXPECT_EQ(l, delay_read(a, ds[k])) << "step " << step << ", d = " << ds[k];
            EXPECT_EQ(r, delay_read(b, ds[k])) << "step " << step << ", d = " << ds[k];
        }
    }
    EXPECT_FALSE(update_read_point(point, 3, 1.0f));  // no point on a line too short to interpolate
}

// The LFO sine against the exact sine over several turns and at the phases where its pieces
// meet (eighths of a turn), its exact values at quarter turns, the cosine form, and NaN.
TEST(FxLfoSine, FollowsTheSineClosely) {
    double worst = 0.0;
    double worst_cos = 0.0;
    for (int i = -40000; i <= 100000; ++i) {
        const float p = static_cast<float>(i) * 2.5e-5f + 1e-7f * static_cast<float>(i % 7);
        const Lanes ph{p, std::nextafter(0.125f * std::round(8.0f * p), 0.0f), 0.125f * std::round(8.0f * p),
                       std::nextafter(0.125f * std::round(8.0f * p), 4.0f)};
        const Lanes s = sine_turns(ph);
        const Lanes c = sine_turns<1>(ph);
        for (int lane = 0; lane < 4; ++lane) {
            const double x = 2.0 * std::numbers::pi * static_cast<double>(ph[lane]);
            worst = std::max(worst, std::abs(static_cast<double>(s[lane]) - std::sin(x)));
            worst_cos = std::max(worst_cos, std::abs(static_cast<double>(c[lane]) - std::cos(x)));
        }
    }
    EXPECT_LT(worst, 1.2e-7);
    EXPECT_LT(worst_cos, 1.2e-7);
    const Lanes quarters = sine_turns(Lanes{0.0f, 0.25f, 0.75f, 1.25f});
    EXPECT_EQ(quarters[0], 0.0f);
    EXPECT_EQ(quarters[1], 1.0f);
    EXPECT_EQ(quarters[2], -1.0f);
    EXPECT_EQ(quarters[3], 1.0f);
    const Lanes odd = sine_turns(Lanes{kNaN, std::numeric_limits<float>::infinity(), 1e9f, -1e9f});
    EXPECT_TRUE(std::isnan(odd[0]));
    EXPECT_TRUE(std::isnan(odd[1]));
    EXPECT_LE(std::abs(odd[2]), 1.0f);  // beyond the phase range: still bounded
    EXPECT_LE(std::abs(odd[3]), 1.0f);
}

// The saturation's tanh against the exact tanh across its pieces (the polynomial below 0.55, the
// exponential form above, saturation at 9.5), its symmetry, and NaN.
TEST(FxLaneTanh, FollowsTanhClosely) {
    double worst = 0.0;
    for (int i = 0; i <= 200000; ++i) {
        const float x = static_cast<float>(i) * 6e-5f;  // 0 .. 12
        const Lanes v{x, -x, std::nextafter(0.55f, 0.0f) + 1e-9f * static_cast<float>(i % 3), 0.55f};
        const Lanes t = tanh_lanes(v);
        EXPECT_EQ(t[1], -t[0]) << "x = " << x;
        for (int lane = 0; lane < 4; ++lane) {
            const double want = std::tanh(static_cast<double>(v[lane]));
            const double err = std::abs(static_cast<double>(t[lane]) - want);
            worst = std::max(worst, want == 0.0 ? err : err / std::abs(want));
        }
    }
    EXPECT_LT(worst, 4e-7);
    const Lanes ends = tanh_lanes(Lanes{0.0f, 9.5f, -40.0f, kNaN});
    EXPECT_EQ(ends[0], 0.0f);
    EXPECT_EQ(ends[1], 1.0f);
    EXPECT_EQ(ends[2], -1.0f);
    EXPECT_TRUE(std::isnan(ends[3]));
}

// Two BBD voices run as a pair must give exactly what each gives run alone, while the time
// holds, glides (coefficients shared between the voices) and jumps, with feedback in the loop.
TEST(FxDelay, BbdVoicePairMatchesSingleVoices) {
    BbdVoice a = bbd_voice_new(48000.0f, 0.5f, kBbdNoiseSeedLeft);
    BbdVoice b = bbd_voice_new(48000.0f, 0.5f, kBbdNoiseSeedRight);
    BbdVoice a1 = bbd_voice_new(48000.0f, 0.5f, kBbdNoiseSeedLeft);  // the same voices, to run alone
    BbdVoice b1 = bbd_voice_new(48000.0f, 0.5f, kBbdNoiseSeedRight);
    float t = 0.01f;
    for (int i = 0; i < 6000; ++i) {
        if (i == 2000) t = 0.02f;
        if (i > 4000) t += 1e-6f;  // a glide: new coefficients every sample
        const float x = std::sin(0.03f * static_cast<float>(i));
        const auto [ya, yb] = delay_voice_pair(a, b, x, -0.5f * x, t, 0.7f, 0.6f, 0.01f);
        ASSERT_EQ(ya, delay_voice(a1, x, t, 0.7f, 0.6f, 0.01f)) << "sample " << i;
        ASSERT_EQ(yb, delay_voice(b1, -0.5f * x, t, 0.7f, 0.6f, 0.01f)) << "sample " << i;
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
    struct Case {
        float low, high, rate, high_coef, low_coef;
    } cases[] = {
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

// The run form must give exactly the sample-by-sample outputs, whether the frame holds still,
// the mix moves every sample, the time glides, the cuts move, the model changes (the settled
// shortcut starting and stopping) or values turn non-finite; with echoes shorter than a run (its
// reads meet its own pushes) and longer, lines wrapping many times, runs of odd lengths, and
// runs passed as one frame.
TEST(FxDelay, RunMatchesSampleBySample) {
    struct Case {
        const char* name;
        FxFrame (*frame)(int);
    } cases[] = {
        {"digital still", [](int) { return delay_frame(0.01f, 0.6f, 0, 0.7f); }},
        {"ping-pong still", [](int) { return delay_frame(0.013f, 0.5f, 1, 0.5f); }},
        {"mix moving", [](int i) { return delay_frame(0.01f, 0.6f, 0, 0.001f * static_cast<float>(i % 700)); }},
        {"time glide", [](int i) { return delay_frame(i < 300 ? 0.01f : 0.02f, 0.4f, 0); }},
        {"cuts moving",
         [](int i) {
             FxFrame f = delay_frame(0.01f, 0.7f, 1);
             f.delay_low_cut = i < 500 ? 20.0f : 150.0f;
             f.delay_high_cut = i < 900 ? 20000.0f : 3000.0f;
             return f;
         }},
        {"model changes",
         [](int i) {
             const std::uint8_t type = i < 400 ? 0 : i < 800 ? 2 : i < 1300 ? 3 : i < 1700 ? 1 : 0;
             return delay_frame(0.012f, 0.5f, type);
         }},
        {"echo shorter than a run", [](int) { return delay_frame(0.0003f, 0.8f, 0, 0.6f); }},
        {"echo of a few samples", [](int) { return delay_frame(0.00005f, 0.9f, 1, 0.6f); }},
        {"cuts on, still",
         [](int) {
             FxFrame f = delay_frame(0.0021f, 0.85f, 0, 0.6f);
             f.delay_low_cut = 300.0f;
             f.delay_high_cut = 2500.0f;
             return f;
         }},
        {"non-finite values",
         [](int i) {
             FxFrame f = delay_frame(i % 97 == 5 ? kNaN : 0.01f, i % 89 == 7 ? kNaN : 0.5f, 0);
             if (i % 211 == 3) f.delay_low_cut = kNaN;
             return f;
         }},
    };
    constexpr int kSamples = 6000;  // the 0.025 s lines (about 1,300 samples) wrap four times
    for (const Case& c : cases) {
        for (const bool one_frame : {false, true}) {
            DelayState run = delay_state_new(48000.0f, 0.025f);
            DelayState single = delay_state_new(48000.0f, 0.025f);
            constexpr int kBlockMax = 40;
            int len = 1;
            for (int start = 0; start < kSamples; start += len) {
                len = std::min(start % 37 + 1, kSamples - start);
                FxFrame frames[kBlockMax];
                StereoSample in[kBlockMax];
                StereoSample out[kBlockMax];
                for (int j = 0; j < len; ++j) {
                    const int i = start + j;
                    frames[j] = c.frame(one_frame ? start : i);
                    in[j] = {std::sin(0.05f * static_cast<float>(i)), i % 300 == 0 ? 1.0f : 0.0f};
                }
                process_delay_run(run, frames, in, out, static_cast<std::size_t>(len), one_frame);
                for (int j = 0; j < len; ++j) {
                    const StereoSample y = process_delay(single, in[j], frames[j]);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[j].l), std::bit_cast<std::uint32_t>(y.l))
                        << c.name << (one_frame ? " (one frame)" : "") << ", sample " << start + j;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[j].r), std::bit_cast<std::uint32_t>(y.r))
                        << c.name << (one_frame ? " (one frame)" : "") << ", sample " << start + j;
                }
            }
            EXPECT_EQ(std::memcmp(run.loop_state, single.loop_state, sizeof run.loop_state), 0) << c.name;
            EXPECT_EQ(run.line_l.write_pos, single.line_l.write_pos) << c.name;
        }
    }
}

TEST(FxDelay, LineLengthsForMaximumTime) {
    const DelayState s = delay_state_new(44100.0f);
    EXPECT_EQ(s.line_l.size(), 110327u);
    EXPECT_EQ(s.bbd_l.line.size(), 110254u);
}

// Digital echoes land exactly time x rate samples after the impulse; synced times arrive in
// the frame already converted to seconds (here at 120 BPM).
TEST(FxDelay, EchoArrivesAtExactTime) {
    struct Case {
        const char* name;
        float time;
        float rate;
        std::size_t at;
    } cases[] = {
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
    struct Case {
        float feedback;
        float ratio;
    } cases[] = {{0.5f, 0.5f}, {2.0f, 0.95f}, {-1.0f, 0.0f}, {kNaN, 0.0f}};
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
    struct Case {
        float in_l, in_r;
    } cases[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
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
