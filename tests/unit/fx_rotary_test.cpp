#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/rotary/rotary.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::rotary {
namespace {

FxFrame rotary_frame(std::uint8_t speed, float distance = 0.6f, float spread = 120.0f) {
    FxFrame f;
    f.rotary_speed = speed;
    f.rotary_distance = distance;
    f.rotary_spread = spread;
    f.rotary_balance = 0.0f;
    f.rotary_mix = 1.0f;
    return f;
}

void run_silence(RotaryState& s, const FxFrame& f, double seconds) {
    const auto n = static_cast<std::size_t>(seconds * s.rate);
    for (std::size_t i = 0; i < n; ++i) process_rotary(s, StereoSample{}, f);
}

// The rotor angle's cos and sin stay within a float ulp of the exact values in every quadrant,
// at the quadrant edges and for negative angles; NaN passes through.
TEST(Rotary, RotorCosSinWithinAnUlp) {
    const float edges[] = {0.0f, -0.0f, 0.7853982f, 1.5707964f, 3.1415927f, 4.712389f, 6.2831855f, -1.5707964f, -2.5f};
    std::vector<float> angles(std::begin(edges), std::end(edges));
    for (int i = 0; i <= 100000; ++i) angles.push_back(6.2831855f * static_cast<float>(i) / 100000.0f);
    for (const float a : angles) {
        float c = 0.0f;
        float s = 0.0f;
        rotor_cos_sin(a, c, s);
        const double ec = std::cos(static_cast<double>(a));
        const double es = std::sin(static_cast<double>(a));
        const double ulp_c = std::max(std::fabs(ec), 1e-30) * 1.2e-7;
        const double ulp_s = std::max(std::fabs(es), 1e-30) * 1.2e-7;
        ASSERT_LE(std::fabs(c - ec), std::max(ulp_c, 1e-12)) << a;
        ASSERT_LE(std::fabs(s - es), std::max(ulp_s, 1e-12)) << a;
    }
    float c = 0.0f;
    float s = 0.0f;
    rotor_cos_sin(std::numeric_limits<float>::quiet_NaN(), c, s);
    EXPECT_TRUE(std::isnan(c) && std::isnan(s));
}

TEST(Rotary, RotorSpeedsReach95PercentAfterTheirTimes) {
    // Each row: from the speed the rotor settled at, switch and wait the stated time; the rotor has
    // covered 95 % of the step.
    struct Case {
        std::uint8_t from;
        std::uint8_t to;
        bool brake;
        double horn_s;
        double drum_s;
    };
    const Case cases[] = {
        {0, 2, false, 1.8, 7.0},   // accelerate from rest
        {1, 2, false, 1.8, 7.0},   // Slow to Fast
        {2, 1, false, 2.4, 5.5},   // Fast to Slow
        {2, 2, true, 0.6, 1.375},  // brake
    };
    const double horn_speed[] = {0.0, 44.0 / 60.0, 6.7};
    const double drum_speed[] = {0.0, -0.7, -6.2};
    for (const auto& c : cases) {
        for (const bool horn : {true, false}) {
            RotaryState s = rotary_state_new(48000.0f);
            run_silence(s, rotary_frame(c.from), 40.0);
            FxFrame f = rotary_frame(c.to);
            f.rotary_brake = c.brake;
            run_silence(s, f, horn ? c.horn_s : c.drum_s);
            const double start = horn ? horn_speed[c.from] : drum_speed[c.from];
            const double target = c.brake ? 0.0 : (horn ? horn_speed[c.to] : drum_speed[c.to]);
            const double now = horn ? s.horn_speed : s.drum_speed;
            EXPECT_NEAR((now - start) / (target - start), 0.95, 0.002)
                << (horn ? "horn" : "drum") << " from " << int(c.from) << " to " << int(c.to) << " brake " << c.brake;
        }
    }
}

TEST(Rotary, StopSnapsToRestAndThePhaseHolds) {
    RotaryState s = rotary_state_new(48000.0f);
    run_silence(s, rotary_frame(2), 10.0);
    EXPECT_NEAR(s.horn_speed, 6.7, 1e-3);
    run_silence(s, rotary_frame(0), 20.0);
    EXPECT_EQ(s.horn_speed, 0.0);
    EXPECT_EQ(s.drum_speed, 0.0);
    const RotorPhases p = rotor_phases(s);
    run_silence(s, rotary_frame(0), 0.1);
    EXPECT_EQ(rotor_phases(s).horn, p.horn);
    EXPECT_GE(p.horn, 0.0);
    EXPECT_LT(p.horn, 1.0);
}

TEST(Rotary, SpreadZeroGivesIdenticalChannels) {
    RotaryState s = rotary_state_new(44100.0f);
    const auto in = fx_test::noise(20000);
    const FxFrame f = rotary_frame(2, 0.6f, 0.0f);
    for (float x : in) {
        const StereoSample y = process_rotary(s, StereoSample{x, x}, f);
        ASSERT_EQ(y.l, y.r);
    }
}

// Phase (radians) of a 10 Hz tone at the output. At 10 Hz only the bass band carries signal (the
// rotor bands are high-passed at 200 Hz and above), so the phase follows the bass delay.
double bass_phase(float distance, float rate) {
    RotaryState s = rotary_state_new(rate);
    const FxFrame f = rotary_frame(0, distance, 120.0f);
    const auto n = static_cast<std::size_t>(4 * rate);
    const auto in = fx_test::sine(10.0, rate, n);
    std::complex<double> acc{0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        const float y = process_rotary(s, StereoSample{in[i], in[i]}, f).l;
        if (i >= n / 2) acc += static_cast<double>(y) * std::polar(1.0, -2.0 * fx_test::kPi * 10.0 * i / rate);
    }
    return std::arg(acc);
}

TEST(Rotary, BassArrivesWithThePropagationDelay) {
    const float rate = 44100.0f;
    // 3 m is used as 2 m: 44100 x 2 / 343 = 257.1 samples against 51.4 samples at 0.4 m.
    EXPECT_EQ(bass_phase(3.0f, rate), bass_phase(2.0f, rate));
    const double delay = (bass_phase(0.4f, rate) - bass_phase(2.0f, rate)) / (2.0 * fx_test::kPi * 10.0) * rate;
    EXPECT_NEAR(delay, rate * (2.0 - 0.4) / 343.0, 1.5);
}

TEST(Rotary, BalanceMovesHornAndDrumBySixDb) {
    // A 4 kHz tone lives in the horn band; with the rotors stopped the path is time-invariant.
    auto level = [](float balance) {
        RotaryState s = rotary_state_new(48000.0f);
        FxFrame f = rotary_frame(0);
        f.rotary_balance = balance;
        const auto in = fx_test::sine(4000.0, 48000.0, 9600);
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = process_rotary(s, StereoSample{in[i], in[i]}, f).l;
        return fx_test::amplitude_at(out, 4000.0, 48000.0, 4800, 9600);
    };
    EXPECT_NEAR(fx_test::db(level(1.0f) / level(0.0f)), 6.0, 0.3);
    EXPECT_NEAR(fx_test::db(level(-1.0f) / level(0.0f)), -6.0, 0.5);
}

// A band filter whose state is not finite starts its next step from cleared states, so the value
// never reaches the output; tiny inputs decay to exact silence in the filters (tiny states are
// flushed), never to denormals.
TEST(Rotary, BandFiltersClearNonFiniteStatesAndFlushTinyOnes) {
    RotaryState s = rotary_state_new(48000.0f);
    const FxFrame f = rotary_frame(2);
    const auto in = fx_test::sine(1000.0, 48000.0, 2000);
    filter::SvfFilter* const filters[] = {&s.crossover, &s.low_split, &s.horn_allpass, &s.horn_lowpass};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (std::size_t k = 0; k < std::size(filters); ++k) {
        for (std::size_t i = 0; i < 500; ++i) process_rotary(s, StereoSample{in[i], in[i]}, f);
        (k % 2 ? filters[k]->state2 : filters[k]->state1) = bad[k % 2];
        for (std::size_t i = 500; i < in.size(); ++i) {
            const StereoSample y = process_rotary(s, StereoSample{in[i], in[i]}, f);
            ASSERT_TRUE(std::isfinite(y.l) && std::isfinite(y.r)) << "filter " << k << " sample " << i;
        }
    }
    for (int i = 0; i < 48000; ++i) process_rotary(s, StereoSample{1e-30f, 1e-30f}, f);
    for (const filter::SvfFilter* g : filters) {
        EXPECT_EQ(g->state1, 0.0f);
        EXPECT_EQ(g->state2, 0.0f);
    }
}

// The run form gives exactly what sample-by-sample calls give, with every control moving inside
// runs of all lengths (longer than a piece, shorter than a lane group, ragged), at the lowest
// rate (short read ages) and at high rates; with the reflection off; through silence and tiny
// inputs (the microphone states' flush); and through the sample-by-sample fallback when a run's
// reads could reach past the lines.
bool same_bits_or_both_nan(float x, float y) {
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y) || (std::isnan(x) && std::isnan(y));
}

// The run form gives what sample-by-sample calls give, bit for bit, on both instruction-set
// paths: with controls that move every few dozen samples (each run sees several layouts and
// switch settings, the reads jump) and with controls held for thousands of samples (nearly
// every run is steady, a few straddle a change).
TEST(Rotary, RunFormMatchesSampleBySampleBitForBit) {
    using synthesis::quorle::SimdPath;
    struct Case {
        float rate;
        float horn_reflection;
        float horn_radius;
    };
    const Case cases[] = {
        {8000.0f, kHornReflection, kHornRadius},  {44100.0f, kHornReflection, kHornRadius},
        {96000.0f, kHornReflection, kHornRadius}, {44100.0f, 0.0f, kHornRadius},
        {8000.0f, kHornReflection, 40.0f},  // reads too far for a run: the fallback
    };
    struct Controls {
        const char* name;
        std::size_t hold;
    };  // samples each control setting lasts (scaled)
    const Controls patterns[] = {{"moving", 1}, {"held", 60}};
    const std::size_t run_lengths[] = {1, 7, 8, 9, 31, 32, 33, 5, 64, 17, 2, 100, 24, 16};
    const float distances[] = {0.6f, 0.4f, 2.0f, 3.0f, 0.1f, 1.3f, std::numeric_limits<float>::quiet_NaN()};
    const float spreads[] = {120.0f, 0.0f, 180.0f, 45.0f, 200.0f};
    const float balances[] = {0.0f, 1.0f, -0.4f, std::numeric_limits<float>::quiet_NaN(), -1.0f};
    const float mixes[] = {1.0f, 0.5f, 0.0f, 0.8f};
    const SimdPath before = synthesis::quorle::simd_path();
    for (const SimdPath path : {SimdPath::Baseline, SimdPath::Avx2}) {
        synthesis::quorle::simd_use(path);
        for (const Controls& pattern : patterns) {
            for (const Case& c : cases) {
                RotaryState a = rotary_state_new(c.rate);
                a.horn_reflection = c.horn_reflection;
                a.horn_radius = c.horn_radius;
                RotaryState b = rotary_state_new(c.rate);
                b.horn_reflection = c.horn_reflection;
                b.horn_radius = c.horn_radius;
                const std::size_t total = static_cast<std::size_t>(1.5f * c.rate);
                const auto noise = fx_test::noise(total);
                const auto tone = fx_test::sine(3000.0, c.rate, total);
                std::vector<StereoSample> in(total);
                std::vector<FxFrame> frames(total);
                const std::size_t h = pattern.hold;
                for (std::size_t i = 0; i < total; ++i) {
                    in[i] = StereoSample{0.5f * noise[i] + tone[i], 0.3f * noise[i] - 0.2f * tone[i]};
                    // Then silence and a tiny constant: the microphone states decay and get flushed.
                    if (i >= total * 3 / 5) in[i] = i < total * 4 / 5 ? StereoSample{} : StereoSample{1e-30f, 1e-30f};
                    // A few samples a host should never send: the bands take silence instead.
                    if (i % 4999 == 77) in[i] = StereoSample{std::numeric_limits<float>::infinity(), 0.25f};
                    if (i % 7001 == 5) in[i] = StereoSample{0.5f, std::numeric_limits<float>::quiet_NaN()};
                    FxFrame& f = frames[i];
                    f.rotary_speed = static_cast<std::uint8_t>((i / 1500 + 2) % 3);
                    f.rotary_brake = (i / 900) % 5 == 3;
                    f.rotary_distance = distances[(i / (37 * h)) % std::size(distances)];
                    f.rotary_spread = spreads[(i / (53 * h)) % std::size(spreads)];
                    f.rotary_balance = balances[(i / (29 * h)) % std::size(balances)];
                    f.rotary_mix = mixes[(i / (41 * h)) % std::size(mixes)];
                }
                std::vector<StereoSample> out(total);
                std::size_t i = 0;
                for (std::size_t k = 0; i < total; ++k) {
                    const std::size_t len = std::min(run_lengths[k % std::size(run_lengths)], total - i);
                    process_rotary_run(b, frames.data() + i, in.data() + i, out.data() + i, len);
                    i += len;
                }
                for (i = 0; i < total; ++i) {
                    const StereoSample y = process_rotary(a, in[i], frames[i]);
                    ASSERT_TRUE(same_bits_or_both_nan(y.l, out[i].l))
                        << pattern.name << " path " << static_cast<int>(path) << " rate " << c.rate << " sample " << i;
                    ASSERT_TRUE(same_bits_or_both_nan(y.r, out[i].r))
                        << pattern.name << " path " << static_cast<int>(path) << " rate " << c.rate << " sample " << i;
                }
                // The bad inputs reached only their own sample's dry part.
                EXPECT_TRUE(std::isfinite(out[total - 1].l) && std::isfinite(out[total - 1].r));
                EXPECT_EQ(a.horn_phase, b.horn_phase);
                EXPECT_EQ(a.drum_speed, b.drum_speed);
                EXPECT_EQ(a.horn_mic_states, b.horn_mic_states);
                EXPECT_EQ(a.drum_mic_states, b.drum_mic_states);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(a.horn_gain), std::bit_cast<std::uint32_t>(b.horn_gain));
            }
        }
    }
    synthesis::quorle::simd_use(before);
}

// The band split of the run form treats a filter's non-finite states exactly as sample-by-sample
// calls do, on both instruction-set paths, so that the three lines get the same samples: a state
// that is not finite is cleared before the filter steps (nothing of it sounds), and states that
// overflow inside a step sound for that step and are cleared before the next.
TEST(Rotary, RunFormClearsBandFilterStatesAsSampleBySample) {
    using synthesis::quorle::SimdPath;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        int filter;  // crossover, low split, horn all-pass, horn low-pass
        float state1;
        float state2;
        bool overflows;  // the poisoned step itself gives non-finite bands
    };
    const Case cases[] = {
        {"crossover NaN", 0, kNaN, 0.0f, false},         {"low split +inf", 1, 0.0f, kInf, false},
        {"all-pass -inf", 2, -kInf, 0.0f, false},        {"low-pass NaN", 3, 0.0f, kNaN, false},
        {"crossover overflowing", 0, kMax, -kMax, true},  // its high output overflows
        {"low-pass overflowing", 3, kMax, -kMax, false},  // its low output stays finite
        {"all-pass overflowing", 2, kMax, -kMax, true},   // into the presence peak's states
    };
    const std::size_t run_lengths[] = {5, 32, 1, 17, 8, 3};
    constexpr std::size_t kTotal = 3000;
    constexpr std::size_t kPoisonAt = 700;
    const auto noise = fx_test::noise(kTotal);
    const SimdPath before = synthesis::quorle::simd_path();
    for (const SimdPath path : {SimdPath::Baseline, SimdPath::Avx2}) {
        synthesis::quorle::simd_use(path);
        for (const Case& c : cases) {
            RotaryState a = rotary_state_new(44100.0f);
            RotaryState b = rotary_state_new(44100.0f);
            std::vector<StereoSample> in(kTotal);
            for (std::size_t i = 0; i < kTotal; ++i) {
                const float x = 0.5f * noise[i];
                in[i] = StereoSample{x, 0.5f * x};
            }
            const std::vector<FxFrame> frames(kTotal, rotary_frame(2));
            const auto poison = [&](RotaryState& s) {
                filter::SvfFilter* const filters[] = {&s.crossover, &s.low_split, &s.horn_allpass, &s.horn_lowpass};
                filters[c.filter]->state1 = c.state1;
                filters[c.filter]->state2 = c.state2;
            };
            std::vector<StereoSample> out(kTotal);
            std::size_t i = 0;
            bool poisoned = false;
            bool reached_lines = false;  // the case really sent a non-finite band into a line
            for (std::size_t k = 0; i < kTotal; ++k) {
                const std::size_t len = std::min(run_lengths[k % std::size(run_lengths)], kTotal - i);
                if (!poisoned && i >= kPoisonAt) {  // both states, before the same sample
                    poison(a);
                    poison(b);
                    poisoned = true;
                }
                for (std::size_t j = i; j < i + len; ++j) (void)process_rotary(a, in[j], frames[j]);
                process_rotary_run(b, frames.data() + i, in.data() + i, out.data() + i, len);
                i += len;
                for (const auto& [la, lb] :
                     {std::pair{&a.horn_line, &b.horn_line}, std::pair{&a.drum_line, &b.drum_line},
                      std::pair{&a.bass_line, &b.bass_line}}) {
                    ASSERT_EQ(la->write_pos, lb->write_pos);
                    for (std::size_t n = 0; n < la->size(); ++n) {
                        ASSERT_TRUE(same_bits_or_both_nan(la->buffer[n], lb->buffer[n]))
                            << c.name << " path " << static_cast<int>(path) << " after sample " << i << " index " << n;
                        reached_lines = reached_lines || !std::isfinite(lb->buffer[n]);
                    }
                }
            }
            EXPECT_EQ(reached_lines, c.overflows) << c.name;
            // Afterwards every filter, the presence peak too, runs on from cleared states: the
            // last run's bands are finite.
            for (const delay::DelayLine* line : {&b.horn_line, &b.drum_line, &b.bass_line}) {
                EXPECT_TRUE(std::isfinite(line->buffer[(line->write_pos + line->size() - 1) % line->size()])) << c.name;
            }
        }
    }
    synthesis::quorle::simd_use(before);
}

TEST(Rotary, LowRatesComputeAt8kHz) {
    const RotaryState s = rotary_state_new(4000.0f);
    EXPECT_EQ(s.rate, 8000.0f);
    EXPECT_EQ(s.horn_line.size(), 256u);
    EXPECT_EQ(rotary_state_new(44100.0f).horn_line.size(), 1024u);
    EXPECT_EQ(rotary_state_new(96000.0f).horn_line.size(), 2048u);
}

}  // namespace
}  // namespace kestrune::effects::rotary
