/*
 * Puts a bank of phase-driven wheel oscillators through its paces, from the gear frequencies up to
 * the block renderer. Each test builds its own bank from a rate and a set of vintage settings, may
 * retune or reseed it, and then reads the bank's arrays directly. A single step advances the
 * phases and fills the outputs, the crossed signals and the leakage, so those are read only after
 * stepping. The spectral checks measure recorded samples, while crosstalk, leakage and block
 * rendering are compared exactly, because the block path has to reproduce the step path to the
 * last bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "kestrune/src/synthesis/quorle/rng.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"
#include "kestrune/src/synthesis/quorle/tonewheel_bank.hpp"

namespace kestrune::synthesis::quorle {
namespace {

constexpr float kWheelRate = 48000.0f;

// Amplitude of the component at `freq` (Hann-windowed single-bin DFT).
double wheel_tone_amplitude(const std::vector<float>& x, double freq, double rate) {
    // Needs at least two samples: with one, the window divides by n - 1 = 0.
    const double n = static_cast<double>(x.size());
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1.0));
        const double ph = 2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate;
        re += w * x[i] * std::cos(ph);
        im -= w * x[i] * std::sin(ph);
        wsum += w;
    }
    // A sine of amplitude A correlates to about A / 2 times the window's sum, so doubling and
    // dividing by that sum gives back A whatever the length.
    return 2.0 * std::hypot(re, im) / wsum;
}

TEST(OrganTonewheel, GearTableFrequencies) {
    struct Case {
        int wheel;
        double hz;
    };
    for (const Case c : {Case{1, 32.692}, Case{10, 55.0}, Case{46, 440.0}, Case{84, 3949.71}, Case{91, 5924.57}}) {
        EXPECT_NEAR(wheel_frequency(c.wheel, 440.0), c.hz, 0.01) << "wheel " << c.wheel;
    }
    // One continuous semitone scale: every step within 0.2 % of an equal-tempered semitone.
    for (int w = 1; w < 91; ++w) {
        // The tolerance is absolute on a ratio of about 1.0595, which makes it roughly 0.19 %.
        EXPECT_NEAR(wheel_frequency(w + 1, 440.0) / wheel_frequency(w, 440.0), std::pow(2.0, 1.0 / 12.0), 0.002)
            << "wheel " << w;
    }
}

// Vintage off: each wheel is a pure unit sine at its gear frequency, scaled by the tuning.
TEST(OrganTonewheel, RenderedWheelsSitOnTheirFrequency) {
    for (const float tuning : {440.0f, 452.0f}) {
        ToneWheelBank bank = tonewheel_bank_new(kWheelRate, vintage_settings(false));
        set_tuning(bank, tuning);
        const int wheels[] = {1, 10, 46, 91};
        // One second of signal per wheel. The Hann window's main lobe then reaches 2 Hz to either
        // side, narrow enough to keep wheel 1 at 32.7 Hz apart from its second harmonic at 65.4
        // Hz.
        std::vector<std::vector<float>> signals(4, std::vector<float>(48000));
        for (std::size_t i = 0; i < 48000; ++i) {
            tonewheel_step(bank);
            for (std::size_t j = 0; j < 4; ++j) signals[j][i] = bank.crossed[wheels[j]];
        }
        for (std::size_t j = 0; j < 4; ++j) {
            const int w = wheels[j];
            // Tuning scales every wheel by the same ratio: at A=452, wheel 46 moves from 440 Hz to
            // 452 Hz.
            const double f = wheel_frequency(w, 440.0) * tuning / 440.0;
            EXPECT_NEAR(wheel_tone_amplitude(signals[j], f, kWheelRate), 1.0, 0.002)
                << "wheel " << w << " at A=" << tuning;
            EXPECT_LT(wheel_tone_amplitude(signals[j], 2.0 * f, kWheelRate), 1e-4);
            EXPECT_LT(wheel_tone_amplitude(signals[j], 3.0 * f, kWheelRate), 1e-4);
            // A probe 6 % above the tone needs room. For wheel 1 it would lie only about 2 Hz
            // away, at the edge of the main lobe, while for wheel 46 it is over 26 Hz away.
            if (f > 200.0) {
                EXPECT_LT(wheel_tone_amplitude(signals[j], f * 1.06, kWheelRate), 0.005);
            }
        }
    }
}

TEST(OrganTonewheel, TuningIsClampedAndIgnoresNonFinite) {
    ToneWheelBank bank = tonewheel_bank_new(kWheelRate, vintage_settings(false));
    struct Case {
        float set;
        double expect;
    };
    // The order matters, as all cases share one bank. 300 is clamped to 400, and the NaN and
    // infinity after it must leave that 400 standing; infinity is ignored, not clamped to 480.
    for (const Case c :
         {Case{500.0f, 480.0}, Case{300.0f, 400.0}, Case{NAN, 400.0}, Case{INFINITY, 400.0}, Case{441.5f, 441.5}}) {
        set_tuning(bank, c.set);
        EXPECT_DOUBLE_EQ(bank.tuning_hz, c.expect) << c.set;
    }
    // Relies on 441.5 being the last case. A full turn is 2^32 phase steps, so about 55.19 Hz at
    // 48 kHz gives an increment near 4.94 million, with the fraction cut off.
    EXPECT_EQ(bank.increments[10], static_cast<std::uint32_t>(wheel_frequency(10, 441.5) / kWheelRate * 4294967296.0));
}

TEST(OrganTonewheel, WheelsAbove045RateAreSilent) {
    const ToneWheelBank bank = tonewheel_bank_new(8000.0f, vintage_settings(true));
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        // 0.45 times the 8000 Hz rate is 3600 Hz. Wheel 82 lies near 3519 Hz and wheel 83 near
        // 3728 Hz, so the cut falls between them.
        const bool audible = wheel_frequency(static_cast<int>(w), 440.0) < 3600.0;
        EXPECT_EQ(audible, w < 83) << w;
        EXPECT_EQ(bank.increments[w] != 0, audible) << w;
        EXPECT_EQ(bank.levels[w] != 0.0f, audible) << w;
    }
}

TEST(OrganTonewheel, VintageCharacter) {
    ToneWheelBank off = tonewheel_bank_new(kWheelRate, vintage_settings(false));
    EXPECT_EQ(off.crosstalk_gain, 0.0f);
    EXPECT_EQ(off.leakage_gain, 0.0f);
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        EXPECT_EQ(off.levels[w], 1.0f);
        EXPECT_EQ(off.harm2[w] + off.harm3[w] + off.harm5[w], 0.0f);
    }

    ToneWheelBank on = tonewheel_bank_new(kWheelRate, vintage_settings(true));
    // -40 dB is a gain of 0.01.
    EXPECT_NEAR(20.0 * std::log10(on.crosstalk_gain), -40.0, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(on.leakage_gain * 9.539392), -70.0, 1e-4);
    // Half a decibel either way allows levels from about 0.944 to 1.059; the extra 1e-5 absorbs
    // rounding.
    for (std::size_t w = 1; w <= kWheelCount; ++w) EXPECT_NEAR(20.0 * std::log10(on.levels[w]), 0.0, 0.5 + 1e-5);
    for (int i = 0; i < 3; ++i) tonewheel_step(on);
    // Wheel 1 hears wheel 49 and back; 44..48 have no partner.
    const float g = on.crosstalk_gain;
    EXPECT_EQ(on.crossed[1], on.outputs[1] + g * on.outputs[49]);
    EXPECT_EQ(on.crossed[49], on.outputs[49] + g * on.outputs[1]);
    EXPECT_EQ(on.crossed[91], on.outputs[91] + g * on.outputs[43]);
    // Partners are 48 wheels apart. From 44 the upper one would be 92, past the last wheel, and
    // from 48 the lower one would be 0, which is no wheel.
    for (std::size_t w = 44; w <= 48; ++w) EXPECT_EQ(on.crossed[w], on.outputs[w]) << w;
    EXPECT_EQ(on.crossed[0], 0.0f);
    EXPECT_EQ(on.crossed[95], 0.0f);
    // Leakage is taken from the outputs before crosstalk. The sum stays in float and runs in wheel
    // order because the comparison is exact and float addition depends on order.
    float sum = 0.0f;
    for (std::size_t w = 1; w <= kWheelCount; ++w) sum += on.outputs[w];
    EXPECT_EQ(on.leakage_out, sum * on.leakage_gain);
}

// The fold must be exact at the ends of the signed range, where -2^31 - p and 2^31 - p
// do not fit a 32-bit integer.
TEST(OrganTonewheel, FoldedSineMatchesSineOverTheWholeTurn) {
    // The phase is an unsigned 32-bit fraction of a turn: 0x40000000 is a quarter and 0x80000000 a
    // half. Both zero crossings must be exact, while the peaks may be off by 2e-5.
    EXPECT_EQ(wheel_sine(0), 0.0f);
    EXPECT_EQ(wheel_sine(0x80000000u), 0.0f);
    EXPECT_NEAR(wheel_sine(0x40000000u), 1.0f, 2e-5f);
    EXPECT_NEAR(wheel_sine(0xC0000000u), -1.0f, 2e-5f);
    // These phases sit one step away from a quarter-turn boundary.
    for (const std::uint32_t p : {0x40000001u, 0x7FFFFFFFu, 0x80000001u, 0xBFFFFFFFu, 0xC0000001u, 0xFFFFFFFFu}) {
        EXPECT_NEAR(wheel_sine(p), std::sin(2.0 * std::numbers::pi * p / 4294967296.0), 2e-5) << std::hex << p;
    }
    // The counter is 64 bits wide because a 32-bit one would wrap and never reach the limit. The
    // stride gives 256 phases spread over the turn, and being odd it varies the low bits too.
    for (std::uint64_t p = 0; p < (1ull << 32); p += 0x01000193ull) {
        const auto ph = static_cast<std::uint32_t>(p);
        ASSERT_NEAR(wheel_sine(ph), std::sin(2.0 * std::numbers::pi * ph / 4294967296.0), 2e-5) << std::hex << ph;
    }
}

TEST(OrganTonewheel, SeedFixesPhasesAndLevels) {
    const ToneWheelBank a = tonewheel_bank_new(kWheelRate, vintage_settings(true));
    const ToneWheelBank b = tonewheel_bank_new(kWheelRate, vintage_settings(true));
    EXPECT_EQ(a.phases, b.phases);
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.phases[0], static_cast<std::uint32_t>(wheel_hash(kTonewheelSeed ^ 1) >> 32));

    ToneWheelBank c = tonewheel_bank_new(kWheelRate, vintage_settings(true));
    VintageSettings other = vintage_settings(true);
    other.seed = 1;
    set_vintage(c, other);
    EXPECT_NE(c.phases, a.phases);
    EXPECT_NE(c.levels, a.levels);
    // The same seed keeps the phases running.
    tonewheel_step(c);
    // The step has moved the phases off their seeded values, so a reseed by the next call would
    // show.
    const auto running = c.phases;
    set_vintage(c, other);
    EXPECT_EQ(c.phases, running);
}

// A block render gives every wheel's crossed signal and the leakage of each sample exactly as
// that many single steps do, for a whole block and for shorter ones, with either character and
// on both instruction-set paths; the phases end where the steps leave them.
TEST(OrganTonewheel, BlockRenderMatchesSingleStepsBitForBit) {
    const SimdPath before = simd_path();
    const std::size_t lengths[] = {kWheelBlock, 8, 24, 56};
    for (const SimdPath path : {SimdPath::Baseline, SimdPath::Avx2}) {
        simd_use(path);
        for (const bool vintage : {true, false}) {
            for (const std::size_t n : lengths) {
                ToneWheelBank stepped = tonewheel_bank_new(kWheelRate, vintage_settings(vintage));
                set_tuning(stepped, 452.5f);
                for (int i = 0; i < 37; ++i) tonewheel_step(stepped);  // phases away from the seeds
                // Copied after the warm-up, so both banks start from the same phases, tuning and
                // levels.
                ToneWheelBank rendered = stepped;
                auto block = std::make_unique<WheelBlock>();
                tonewheel_render_block(rendered, *block, n);
                // Rendering leaves the crossed signals unformed; tonewheel_cross_block has to run
                // before they are read.
                EXPECT_FALSE(block->crossed_ready);
                tonewheel_cross_block(*block);
                for (std::size_t i = 0; i < n; ++i) {
                    tonewheel_step(stepped);
                    for (std::size_t w = 0; w < kWheelSlots; ++w) {
                        // Comparing bytes also tells 0.0 from -0.0, which == would not. The loop
                        // covers every slot, including those that hold no wheel.
                        ASSERT_EQ(std::memcmp(&stepped.outputs[w], &block->outputs[w][i], sizeof(float)), 0)
                            << "wheel " << w << " sample " << i << " of " << n << (vintage ? " vintage" : "");
                        ASSERT_EQ(std::memcmp(&stepped.crossed[w], &block->crossed[w][i], sizeof(float)), 0)
                            << "crossed wheel " << w << " sample " << i << " of " << n << (vintage ? " vintage" : "");
                    }
                    ASSERT_EQ(std::memcmp(&stepped.leakage_out, &block->leakage[i], sizeof(float)), 0)
                        << "sample " << i << " of " << n;
                }
                EXPECT_EQ(stepped.phases, rendered.phases) << n;
            }
        }
    }
    // The chosen path belongs to no bank and would carry over into later tests.
    simd_use(before);
}

}  // namespace
}  // namespace kestrune::synthesis::quorle
