/*
 * Tests for the equalizer, from single filter designs up to the running stereo effect. Designed
 * coefficients are checked by evaluating their transfer function, and band selection by feeding
 * settings just on either side of each threshold. The effect tests push samples through an
 * EqState, which carries band fades from call to call, so the order of samples and frames decides
 * what each check sees. Two of them run several states in parallel and demand exactly equal
 * output. The last test ties the computed response curve to gains measured on sines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "fx_signal.hpp"
#include "kestrune/src/effects/eq/biquad_design.hpp"
#include "kestrune/src/effects/eq/eq.hpp"
#include "kestrune/src/effects/eq/eq_bands.hpp"
#include "kestrune/src/effects/eq/eq_response.hpp"

namespace kestrune::effects::eq {
namespace {

constexpr float kRate = 48000.0f;

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample.
// At half the rate the angle is -pi, so z1 is -1 and the odd coefficients flip sign. The leading
// 1.0 in the denominator means the coefficients must already be normalised to a0 = 1.
double response_db(const BiquadCoeffs& c, double freq, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * fx_test::kPi * freq / rate);
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z1 * z1;
    return fx_test::db(std::abs(num / den));
}

TEST(BiquadDesign, BandGainsAtReferenceFrequencies) {
    struct Case {
        EqBand band;
        // Picks the design function: true goes through design_band, false through design_biquad.
        bool matched;
        // Where the response is measured, which may differ from the band's own frequency.
        double freq;
        double expected_db;
        double tol;
    };
    const EqBand peak1k{EqBandKind::Peak, 1000.0f, 6.0f, 1.0f};
    const EqBand peak10k{EqBandKind::Peak, 10000.0f, 6.0f, 1.0f};
    const EqBand shelf_hi{EqBandKind::HighShelf, 1000.0f, 12.0f, 0.0f};
    const EqBand shelf_lo{EqBandKind::LowShelf, 1000.0f, 12.0f, 0.0f};
    const EqBand cut15k{EqBandKind::HighCut, 15000.0f, 0.0f, 0.0f};
    // The 1.884 dB follows from the analog peak with A = 10^(6/40) = 1.4125 and Q 1. At half the
    // centre frequency the squared magnitudes are 0.75² + (0.5 x 1.4125)² = 1.0613 above and 0.75²
    // + (0.5 / 1.4125)² = 0.6878 below, a ratio of 1.543 or 1.884 dB. The 12 dB shelves pass
    // through half their gain, 6 dB, at the corner. Points at 23990 Hz sit just under the 24 kHz
    // Nyquist limit, where a matched design still has to follow the expected curve.
    const Case cases[] = {
        {peak1k, false, 1000.0, 6.0, 0.01}, {peak1k, false, 500.0, 1.884, 0.01},  {peak1k, true, 1000.0, 6.0, 0.02},
        {peak1k, true, 500.0, 1.884, 0.02}, {peak10k, true, 10000.0, 6.0, 0.05},  {peak10k, true, 23990.0, 1.9, 0.15},
        {shelf_hi, true, 1000.0, 6.0, 0.3}, {shelf_hi, true, 23000.0, 12.0, 0.2}, {shelf_lo, true, 1000.0, 6.0, 0.3},
        {shelf_lo, true, 20.0, 12.0, 0.2},  {cut15k, true, 15000.0, -3.0, 0.1},   {cut15k, true, 23990.0, -6.5, 0.3},
    };
    for (const auto& c : cases) {
        const BiquadCoeffs k = c.matched ? design_band(c.band, kRate) : design_biquad(c.band, kRate);
        EXPECT_NEAR(response_db(k, c.freq, kRate), c.expected_db, c.tol)
            << "kind " << int(c.band.kind) << " at " << c.band.freq << " Hz, measured at " << c.freq;
    }
    // The cookbook low-pass of the same corner is far below near Nyquist.
    EXPECT_LT(response_db(design_biquad(cut15k, kRate), 23990.0, kRate), -60.0);
}

TEST(BiquadDesign, IdentityAndUnusableRates) {
    // A gain this close to 0 dB must give an exact pass-through, hence the exact comparisons. The
    // result is optional, so it is asserted before being dereferenced.
    const auto id = matched_shelf(1000.0f, 0.000001f, kRate, true);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->b0, 1.0);
    EXPECT_EQ(id->a1, 0.0);
    // Below 20.41 Hz the frequency range 10 .. 0.49 x rate is empty: the designs stay finite.
    for (const float rate : {20.0f, 1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const BiquadCoeffs c = design_band(EqBand{EqBandKind::Peak, 1000.0f, 6.0f, 1.0f}, rate);
        EXPECT_TRUE(std::isfinite(c.b0) && std::isfinite(c.a1) && std::isfinite(c.a2)) << "rate " << rate;
    }
}

TEST(EqBands, ActivationThresholdsAndClamps) {
    // Neutral settings: the cuts rest exactly on their thresholds of 20 Hz and 20 kHz, and the
    // gains keep their defaults, so no band may become active.
    auto base = [] {
        EqSettings s;
        s.low_cut = 20.0f;
        s.low_freq = 120.0f;
        s.mid_freq = 1000.0f;
        s.mid_q = 1.0f;
        s.high_freq = 6000.0f;
        s.high_cut = 20000.0f;
        return s;
    };
    const auto off = eq_bands(base());
    for (const auto& b : off) EXPECT_EQ(b.kind, EqBandKind::None);

    // Each value lies just past or on a limit. A low cut of 20.001 Hz and a high cut of 19999 Hz
    // switch on, and a gain of 0.011 dB does too, while exactly 0.01 dB stays off. The peak's 45
    // dB is held to 30 and its Q of 0.05 to 0.1.
    EqSettings s = base();
    s.low_cut = 20.001f;
    s.low_gain = 0.011f;
    s.mid_gain = 45.0f;
    s.mid_q = 0.05f;
    s.high_gain = 0.01f;
    s.high_cut = 19999.0f;
    const auto on = eq_bands(s);
    EXPECT_EQ(on[0].kind, EqBandKind::LowCut);
    EXPECT_EQ(on[1].kind, EqBandKind::LowShelf);
    EXPECT_EQ(on[2].kind, EqBandKind::Peak);
    EXPECT_EQ(on[2].gain_db, 30.0f);
    EXPECT_EQ(on[2].q, 0.1f);
    EXPECT_EQ(on[3].kind, EqBandKind::None);
    EXPECT_EQ(on[4].kind, EqBandKind::HighCut);
    s.mid_q = 50.0f;
    EXPECT_EQ(eq_bands(s)[2].q, 20.0f);
    // A NaN Q turns the band off instead of being clamped to a bound.
    s.mid_q = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(eq_bands(s)[2].kind, EqBandKind::None);
}

FxFrame flat_eq_frame() {
    FxFrame f;
    f.eq_low_cut = 20.0f;
    f.eq_low_freq = 120.0f;
    f.eq_mid_freq = 1000.0f;
    f.eq_mid_q = 1.0f;
    f.eq_high_freq = 6000.0f;
    f.eq_high_cut = 20000.0f;
    f.eq_mix = 1.0f;
    return f;
}

TEST(EqEffect, PeakThroughTheEffectAndItsFades) {
    EqState s = eq_state_new(kRate);
    FxFrame f = flat_eq_frame();
    f.eq_mid_gain = 6.0f;
    // 9600 samples are 0.2 s. Measuring from sample 4800 skips the fade-in and the filter's
    // settling, and leaves 50 whole periods of 96 samples.
    const auto in = fx_test::sine(500.0, kRate, 9600);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = process_eq(s, StereoSample{in[i], in[i]}, f).l;
    EXPECT_NEAR(fx_test::db(fx_test::amplitude_at(out, 500.0, kRate, 4800, 9600)), 1.884, 0.02);
    EXPECT_DOUBLE_EQ(s.bands[2].fade, 1.0);

    // Gain back to 0 dB: the band fades out over 10 ms (480 samples) and then its slot is cleared.
    f.eq_mid_gain = 0.0f;
    // After 479 of the 480 steps about 1/480 of the fade remains, so the slot must keep its Peak
    // key although the frame no longer asks for that band.
    for (int i = 0; i < 479; ++i) process_eq(s, StereoSample{0.1f, 0.1f}, f);
    EXPECT_EQ(s.bands[2].key.kind, EqBandKind::Peak);
    EXPECT_GT(s.bands[2].fade, 0.0);
    for (int i = 0; i < 2; ++i) process_eq(s, StereoSample{0.1f, 0.1f}, f);  // rounding of the last step
    EXPECT_EQ(s.bands[2].key.kind, EqBandKind::None);
}

// The channels are independent: each channel of a stereo run equals a run of that channel on
// both sides, through band changes, fades and a mix below 1.
TEST(EqEffect, ChannelsRunIndependently) {
    // Different frequencies per side make any leakage between channels change the output.
    const auto left = fx_test::sine(300.0, kRate, 4000);
    const auto right = fx_test::sine(2100.0, kRate, 4000);
    EqState stereo = eq_state_new(kRate);
    EqState only_l = eq_state_new(kRate);
    EqState only_r = eq_state_new(kRate);
    FxFrame f = flat_eq_frame();
    f.eq_low_cut = 80.0f;
    f.eq_high_cut = 12000.0f;
    f.eq_mix = 0.7f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        f.eq_mid_gain = i < 2000 ? 6.0f : 0.0f;    // the peak fades in, then out
        f.eq_high_gain = i < 1000 ? 0.0f : -9.0f;  // the shelf starts later
        // All three states receive the same frame at each sample, so their fades advance in step
        // and exact equality can be required.
        const StereoSample y = process_eq(stereo, StereoSample{left[i], right[i]}, f);
        ASSERT_EQ(y.l, process_eq(only_l, StereoSample{left[i], left[i]}, f).l) << i;
        ASSERT_EQ(y.r, process_eq(only_r, StereoSample{right[i], right[i]}, f).r) << i;
    }
}

TEST(EqEffect, InputIsHeldAndCleanedWhateverTheMix) {
    EqState s = eq_state_new(kRate);
    FxFrame f = flat_eq_frame();
    for (const float mix : {0.0f, 0.5f, 1.0f}) {
        f.eq_mix = mix;
        // With no band active the output is the cleaned input: 150 is held to 100 and NaN becomes
        // 0. Repeating this at mix 0 shows that the dry path is cleaned as well.
        const StereoSample y = process_eq(s, StereoSample{150.0f, std::numeric_limits<float>::quiet_NaN()}, f);
        EXPECT_EQ(y.l, 100.0f);
        EXPECT_EQ(y.r, 0.0f);
    }
}

// A run with one frame gives the bits of sample-by-sample calls: with no band active (its input
// only cleaned, a -0 leaving as +0 as the mix arithmetic makes it), while a band fades in, and
// after it has faded out again; odd run lengths leave a last sample on its own.
TEST(EqEffect, RunsOfOneFrameMatchSampleBySample) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float inputs[] = {-0.0f, 0.25f, 150.0f, -1e9f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(),
                            -0.7f, 0.0f};
    struct Stage {
        const char* name;
        float mid_gain;
        float mix;
        std::size_t samples;
    };
    // The stages share both states, so their order matters. The 700 samples of the fade-out
    // outlast its 480-sample length, which leaves no band for the final stage.
    const Stage stages[] = {
        {"no band", 0.0f, 0.5f, 61},
        {"no band, dry", 0.0f, 0.0f, 33},
        {"no band, NaN mix", 0.0f, std::nanf(""), 17},
        {"peak fades in", 6.0f, 1.0f, 700},
        {"peak fades out", 0.0f, 0.7f, 700},
        {"no band again", 0.0f, 1.0f, 65},
    };
    EqState one = eq_state_new(kRate);
    EqState run = eq_state_new(kRate);
    std::size_t t = 0;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        FxFrame f = flat_eq_frame();
        f.eq_mid_gain = stage.mid_gain;
        f.eq_mix = stage.mix;
        // Lengths go 1, 3, 5 .. 31, then 2, 4 .. 32, then 3 again. One full pass takes 528
        // samples, so the 700-sample stages cover every length from 1 to 32.
        for (std::size_t done = 0, len = 1; done < stage.samples; done += len, len = len % 31 + 2) {
            len = std::min(len, stage.samples - done);
            std::vector<StereoSample> in(len), out(len);
            // t runs on across runs and stages, so the special values fall at changing positions
            // within a run. The right channel reads four entries ahead: at t = 0 the left gets -0
            // and the right infinity.
            for (std::size_t i = 0; i < len; ++i, ++t) in[i] = {inputs[t % 9], inputs[(t + 4) % 9] * 0.5f};
            process_eq_run(run, f, in.data(), out.data(), len);
            for (std::size_t i = 0; i < len; ++i) {
                const StereoSample expected = process_eq(one, in[i], f);
                // Comparing bytes tells -0 from +0, which == would treat as equal. By now t has
                // moved past the run, so t - len + i is the sample's overall index.
                ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof expected), 0) << "sample " << t - len + i;
            }
        }
    }
}

// The response the editor draws is the effect's: the summed band gains agree with a sine
// measured through the running EQ, and the +6 dB, Q 1 peak at 1 kHz reads +1.884 dB at 500 Hz.
TEST(EqResponse, SummedGainMatchesTheRunningEffect) {
    EqSettings s{80.0f, 120.0f, -4.0f, 1000.0f, 6.0f, 1.0f, 6000.0f, 3.0f, 12000.0f};
    // A low cut of 0 Hz lies below the 20 Hz threshold and stays off, leaving the peak as the sole
    // active band.
    EqSettings peak_only{0.0f, 100.0f, 0.0f, 1000.0f, 6.0f, 1.0f, 8000.0f, 0.0f, 20000.0f};
    EXPECT_NEAR(eq_response_db(peak_only, 500.0f, kRate), 1.884f, 0.02f);
    EXPECT_NEAR(eq_response_db(peak_only, 1000.0f, kRate), 6.0f, 0.02f);
    EqSettings flat{20.0f, 100.0f, 0.0f, 1000.0f, 0.0f, 1.0f, 8000.0f, 0.0f, 20000.0f};
    EXPECT_EQ(eq_response_db(flat, 700.0f, kRate), 0.0f);
    for (const double f : {40.0, 150.0, 500.0, 1000.0, 3000.0, 9000.0, 15000.0}) {
        // A fresh state for each frequency keeps the previous sine's tail out of the measurement.
        EqState st = eq_state_new(kRate);
        FxFrame frame;
        frame.eq_low_cut = s.low_cut;
        frame.eq_low_freq = s.low_freq;
        frame.eq_low_gain = s.low_gain;
        frame.eq_mid_freq = s.mid_freq;
        frame.eq_mid_gain = s.mid_gain;
        frame.eq_mid_q = s.mid_q;
        frame.eq_high_freq = s.high_freq;
        frame.eq_high_gain = s.high_gain;
        frame.eq_high_cut = s.high_cut;
        frame.eq_mix = 1.0f;
        const std::size_t n = 24000;
        const auto in = fx_test::sine(f, kRate, n, 0.25);
        std::vector<float> out(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = process_eq(st, {in[i], in[i]}, frame).l;
        // The second half of the 0.5 s run is used, after fades and settling. Dividing by the
        // input amplitude of 0.25 turns the reading into a gain.
        const double measured = fx_test::db(fx_test::amplitude_at(out, f, kRate, n / 2, n) / 0.25);
        EXPECT_NEAR(eq_response_db(s, static_cast<float>(f), kRate), measured, 0.05) << f;
    }
}

}  // namespace
}  // namespace kestrune::effects::eq
