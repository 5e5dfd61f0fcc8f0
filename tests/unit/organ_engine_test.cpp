/*
 * Plays a whole organ engine at 48 kHz and measures what comes out. Each test sets the controls,
 * presses keys, lets the contacts settle and reads the strength of one frequency, or demands
 * samples of exactly zero. The harness owns one engine, builds it before any key or tick, and
 * passes the same controls with each sample, so changing them takes effect on the next one.
 * Measured levels are set against 0.028, the amplitude of one key on one full drawbar.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "kestrune/src/synthesis/quorle/organ_engine.hpp"

namespace kestrune::synthesis::quorle {
namespace {

constexpr float kRate = 48000.0f;
constexpr double kA440 = 440.0;
// Key indices on the manuals start at note 36, so 69 - 36 = 33.
constexpr std::size_t kKeyA4 = 33;  // note 69

// Amplitude of the component at `freq` (Hann-windowed single-bin DFT).
double tone_amplitude(const float* x, std::size_t n, double freq) {
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The Hann window fades both ends of the block, so a tone that does not fit it in whole
        // cycles leaks little into distant frequencies.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        const double ph = 2.0 * std::numbers::pi * freq * double(i) / kRate;
        re += w * x[i] * std::cos(ph);
        im -= w * x[i] * std::sin(ph);
        wsum += w;
    }
    // A sine of amplitude A sums to A / 2 times the window's total, so doubling and dividing by
    // that total returns A for any block length.
    return 2.0 * std::hypot(re, im) / wsum;
}
double tone_amplitude(const std::vector<float>& x, double freq) { return tone_amplitude(x.data(), x.size(), freq); }
double db(double ratio) { return 20.0 * std::log10(ratio); }

// The fraction is cut off, so 0.2 s is 9600 samples, which hold exactly 88 cycles of 440 Hz.
std::size_t samples(double seconds) { return static_cast<std::size_t>(seconds * kRate); }

// A dry organ: no drawbar out, no percussion, no compression, Vintage off.
OrganControls dry_controls() {
    OrganControls c;
    c.perc_third = false;
    c.perc_fast = true;
    return c;
}

struct Organ {
    std::unique_ptr<OrganEngine> e = std::make_unique<OrganEngine>();
    OrganControls c;
    ContactTiming timing;

    // The constructor builds the engine, so keys can be pressed right after an Organ is made.
    explicit Organ(OrganControls controls = dry_controls()) : c(controls) { organ_engine_build(*e, kRate); }

    std::vector<float> render(std::size_t n, float swell = 1.0f) {
        std::vector<float> out(n);
        for (auto& v : out) v = organ_tick(*e, c, swell);
        return out;
    }
    void down(std::size_t key, OrganDivision d = OrganDivision::Upper, float velocity = 1.0f) {
        organ_key_down(*e, d, key, velocity, timing);
    }
    void up(std::size_t key, OrganDivision d = OrganDivision::Upper) { organ_key_up(*e, d, key, timing); }
};

// One upper key, one full drawbar, settled: the tone's amplitude in the organ output.
double settled_level(OrganControls c, std::size_t key, double freq, std::size_t other_keys = 0) {
    Organ o(c);
    o.down(key);
    // These keys add no sound but do count as keys down, which is how the compression test raises
    // the count without changing the tone.
    for (std::size_t k = 0; k < other_keys; ++k) o.down(k, OrganDivision::Lower);  // lower drawbars are all 0
    o.render(samples(0.2));
    return tone_amplitude(o.render(9600), freq);
}

// Note 69 on the 8' drawbar alone: a 440 Hz sine of 0.028 peak (0.225 after the output
// stage's 8.035).
TEST(OrganEngine, FullDrawbarLevel) {
    OrganControls c = dry_controls();
    c.upper[2] = 8.0f;
    Organ o(c);
    o.down(kKeyA4);
    o.render(samples(0.2));
    const std::vector<float> x = o.render(9600);
    const double amp = tone_amplitude(x, kA440);
    float peak = 0.0f;
    // For a clean sine the highest sample equals the measured amplitude. Other partials or an
    // offset would push the peak away from it.
    for (float v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(amp, 0.028, 0.028 * 0.002);
    EXPECT_NEAR(peak * 8.035, 0.028 * 8.035, 0.028 * 8.035 * 0.002);
    RecordProperty("organ_peak", std::to_string(peak));
    EXPECT_LT(tone_amplitude(x, kA440 * 2.0), 1e-5);
}

// Each drawbar alone sounds note 69's partial at its footage (all at 0 dB voicing there).
TEST(OrganEngine, FootagePartials) {
    const int semitones[9] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
    for (std::size_t bus = 0; bus < 9; ++bus) {
        const double freq = wheel_frequency(manual_wheel(kKeyA4, bus), 440.0);
        // Wheel frequencies need not match equal temperament exactly, so up to 0.1 percent is
        // allowed. The level is then measured at the wheel's own frequency, since one a little off
        // would read low.
        EXPECT_NEAR(freq / (kA440 * std::pow(2.0, semitones[bus] / 12.0)), 1.0, 0.001) << "bus " << bus;
        OrganControls c = dry_controls();
        c.upper[bus] = 8.0f;
        EXPECT_NEAR(settled_level(c, kKeyA4, freq), 0.028, 0.028 * 0.003) << "bus " << bus;
    }
    // Tuning scales every partial.
    OrganControls c = dry_controls();
    c.upper[2] = 8.0f;
    c.tuning = 450.0f;
    // With the tuning at 450, note 69 itself must sound at 450 Hz.
    EXPECT_NEAR(settled_level(c, kKeyA4, 450.0), 0.028, 0.028 * 0.003);
}

TEST(OrganEngine, DrawbarPositionsInDb) {
    const double table_db[] = {-32.1, -26.1, -20.0, -15.2, -10.5, -6.0, -3.0, 0.0};
    for (int p = 1; p <= 8; ++p) {
        OrganControls c = dry_controls();
        c.lower[2] = float(p);
        Organ o(c);
        o.down(kKeyA4, OrganDivision::Lower);
        o.render(samples(0.2));
        // Dividing by the full level of 0.028 turns the reading into dB below an open drawbar:
        // position 4 must land at -15.2.
        EXPECT_NEAR(db(tone_amplitude(o.render(9600), kA440) / 0.028), table_db[p - 1], 0.02) << "position " << p;
    }
}

// Keys of all divisions count; the others are silent here (their drawbars are in).
TEST(OrganEngine, KeyCompressionByKeysDown) {
    struct Case {
        std::size_t keys;
        double db;
    };
    OrganControls c = dry_controls();
    c.upper[2] = 8.0f;
    c.key_comp = true;
    const double ref = 0.028;
    for (const Case k :
         {Case{1, 0.0}, Case{2, -1.1598}, Case{3, -2.0291}, Case{6, -3.5218}, Case{10, -4.9998}, Case{14, -4.9998}}) {
        // One upper key and keys - 1 silent lower ones make the count. Two keys give -1.16 dB, a
        // factor of 0.875, and 10 and 14 read alike because the reduction has reached its limit by
        // then.
        EXPECT_NEAR(db(settled_level(c, kKeyA4, kA440, k.keys - 1) / ref), k.db, 0.01) << k.keys << " keys";
    }
    c.key_comp = false;
    // Ten keys down again, but with compression off the level returns to the reference.
    EXPECT_NEAR(db(settled_level(c, kKeyA4, kA440, 9) / ref), 0.0, 0.01);
}

// Upper drawbars all in: what sounds is the percussion on the 4' partial (880 Hz).
TEST(OrganEngine, PercussionDecaysSixtyDb) {
    struct Case {
        bool fast;
        double seconds;
    };
    for (const Case k : {Case{true, 1.0}, Case{false, 4.0}}) {
        OrganControls c = dry_controls();
        c.perc_on = true;
        c.perc_fast = k.fast;
        Organ o(c);
        o.down(kKeyA4);
        const std::vector<float> x = o.render(samples(k.seconds + 0.3));
        // Starting at 0.1 s skips the attack. The late block ends 0.2 s after the decay time,
        // inside the rendered 0.3 s margin.
        const std::size_t at = samples(0.1), len = 4800;
        const double early = tone_amplitude(x.data() + at, len, 2.0 * kA440);
        const double late = tone_amplitude(x.data() + at + samples(k.seconds), len, 2.0 * kA440);
        EXPECT_GT(early, 0.028);
        // Both blocks are equally long, so the fall within a block cancels in the ratio and the
        // decay between their starts remains.
        EXPECT_NEAR(db(late / early), -60.0, 0.2) << (k.fast ? "fast" : "slow");
    }
    // Below 1e-7 (140 dB down, 2.33 s fast) the envelope is flushed: exactly silent.
    OrganControls c = dry_controls();
    c.perc_on = true;
    Organ o(c);
    o.down(kKeyA4);
    // Fast decay loses 60 dB per second, so 140 dB take 2.33 s and 2.4 s is just past the flush.
    o.render(samples(2.4));
    EXPECT_EQ(o.e->percussion.envelope, 0.0);
    for (float v : o.render(4800)) ASSERT_EQ(v, 0.0f);
}

TEST(OrganEngine, PercussionStrikesOncePerPhrase) {
    OrganControls c = dry_controls();
    c.perc_on = true;
    const std::size_t key = 40;
    const double f4 = wheel_frequency(manual_wheel(key, 3), 440.0);
    const auto strike = [&](Organ& o) { return tone_amplitude(o.render(4800), f4); };

    Organ fresh(c);
    fresh.render(samples(0.3));  // levels settled, as in the phrase below
    fresh.down(key);
    const double full = strike(fresh);

    Organ legato(c);
    legato.down(kKeyA4);
    legato.render(samples(0.6));
    legato.down(key);
    // The fast envelope has fallen by 60 * 0.6 = 36 dB when the second key arrives. A new strike
    // would read near 0 dB.
    EXPECT_LT(db(strike(legato) / full), -30.0);  // no new strike while a key is held

    // Both upper keys have to be up before the percussion can strike again.
    legato.up(kKeyA4);
    legato.up(key);
    legato.render(samples(0.3));  // contacts settle, the envelope recharges (30 ms)
    legato.down(key);
    EXPECT_NEAR(db(strike(legato) / full), 0.0, 0.1);

    // Lower and pedal keys neither strike nor hold the percussion.
    Organ other(c);
    other.down(10, OrganDivision::Lower);
    other.down(5, OrganDivision::Pedal);
    other.render(samples(0.5));
    // 1.0 is the charged envelope. Half a second of lower and pedal keys must neither start its
    // decay nor hold it discharged.
    EXPECT_EQ(other.e->percussion.envelope, 1.0);
}

TEST(OrganEngine, SilenceWithoutKeysIsExactlyZero) {
    OrganControls c = dry_controls();
    // All drawbars are open with percussion and compression on, so the silence can come only from
    // open contacts.
    c.upper.fill(8.0f);
    c.lower.fill(8.0f);
    c.pedal = {8.0f, 8.0f};
    c.perc_on = true;
    c.key_comp = true;
    Organ o(c);
    for (float v : o.render(samples(0.5))) ASSERT_EQ(v, 0.0f);
    // Vintage leaks the wheels even with no key down.
    o.c.vintage = true;
    const std::vector<float> x = o.render(4800);
    EXPECT_TRUE(std::any_of(x.begin(), x.end(), [](float v) { return v != 0.0f; }));
}

TEST(OrganEngine, ReleaseEndsInExactSilence) {
    OrganControls c = dry_controls();
    c.upper.fill(8.0f);
    c.lower.fill(6.0f);
    c.pedal = {8.0f, 5.0f};
    c.perc_on = true;
    c.key_comp = true;
    Organ o(c);
    for (std::size_t k : {0u, 12u, 33u, 60u}) o.down(k);
    for (std::size_t k : {5u, 20u}) o.down(k, OrganDivision::Lower, 0.3f);
    o.down(0, OrganDivision::Pedal);
    const std::vector<float> held = o.render(samples(0.2));
    // Confirms that the organ sounded, so the later zeros are not those of a dead engine.
    EXPECT_GT(*std::max_element(held.begin(), held.end()), 0.05f);
    for (std::size_t k : {0u, 12u, 33u, 60u}) o.up(k);
    for (std::size_t k : {5u, 20u}) o.up(k, OrganDivision::Lower);
    o.up(0, OrganDivision::Pedal);
    // Gives the contacts 0.1 s to break and their filters to run out before exact zeros are
    // demanded.
    o.render(samples(0.1));
    for (float v : o.render(samples(0.5))) ASSERT_EQ(v, 0.0f);

    // Reset silences at once and leaves the keys up.
    o.down(33);
    o.render(samples(0.1));
    // The key is still held at this point, so the reset has to clear the keys, the moving contacts
    // and the percussion together.
    organ_reset(*o.e);
    EXPECT_EQ(organ_keys_down(*o.e), 0u);
    EXPECT_EQ(o.e->percussion.envelope, 1.0);
    for (float v : o.render(480)) ASSERT_EQ(v, 0.0f);
}

TEST(OrganEngine, SwellSpansFortyDb) {
    OrganControls c = dry_controls();
    c.upper[2] = 8.0f;
    Organ o(c);
    o.down(kKeyA4);
    o.render(samples(0.2));
    const double open = tone_amplitude(o.render(9600, 1.0f), kA440);
    const double closed = tone_amplitude(o.render(9600, 0.0f), kA440);
    // A closed swell leaves a hundredth of the amplitude, so the pedal lowers the organ but does
    // not mute it.
    EXPECT_NEAR(db(closed / open), -40.0, 0.01);
    // A NaN swell counts as fully open, so a bad value cannot turn the output into NaN.
    o.render(1, NAN);
    EXPECT_EQ(o.e->swell_gain, 1.0f);
}

// Same script, same sound, bit for bit: vintage, click, percussion and compression on.
TEST(OrganEngine, TwoEnginesAreBitIdentical) {
    OrganControls c = dry_controls();
    c.upper = {8, 8, 8, 4, 0, 0, 0, 2, 0};
    c.lower = {8, 3, 8, 0, 0, 0, 0, 0, 0};
    c.pedal = {8, 4};
    c.perc_on = true;
    c.key_comp = true;
    c.vintage = true;
    Organ a(c), b(c);
    std::vector<float> xa, xb;
    // The engines play one after the other, not in step, so state shared between them, such as a
    // common generator, would make the second run differ.
    for (Organ* o : {&a, &b}) {
        std::vector<float>& x = o == &a ? xa : xb;
        const auto play = [&](std::size_t n) {
            const std::vector<float> y = o->render(n, 0.8f);
            x.insert(x.end(), y.begin(), y.end());
        };
        o->down(30, OrganDivision::Upper, 0.9f);
        o->down(37, OrganDivision::Upper, 0.4f);
        play(300);
        o->down(12, OrganDivision::Lower, 0.6f);
        o->down(7, OrganDivision::Pedal, 1.0f);
        play(2000);
        // Release and new strike fall between the same two samples, so the contacts are triggered
        // again before the release has moved them.
        o->up(30);
        o->down(30, OrganDivision::Upper, 0.1f);
        play(500);
        // Releases all upper keys, including those that are already up. The lower and pedal notes
        // stay down to the end.
        for (std::size_t k = 0; k < 61; ++k) o->up(k);
        play(3000);
    }
    ASSERT_EQ(xa.size(), xb.size());
    EXPECT_EQ(std::memcmp(xa.data(), xb.data(), xa.size() * sizeof(float)), 0);
    // Two silent engines would be identical too, so this requires real sound.
    EXPECT_GT(*std::max_element(xa.begin(), xa.end()), 0.05f);
}

TEST(OrganEngine, LowestRateIs8000) {
    // Too low, zero, negative and NaN rates must all end at 8000 instead of reaching later
    // divisions by the rate.
    for (const float rate : {1000.0f, 0.0f, -5.0f, NAN}) {
        const auto e = std::make_unique<OrganEngine>();
        organ_engine_build(*e, rate);
        EXPECT_EQ(e->sample_rate, 8000.0f) << rate;
        // The wheel bank keeps its own copy of the rate and must get the corrected value, or its
        // pitch would not match the engine.
        EXPECT_EQ(e->bank.sample_rate, 8000.0);
    }
}

}  // namespace
}  // namespace kestrune::synthesis::quorle
