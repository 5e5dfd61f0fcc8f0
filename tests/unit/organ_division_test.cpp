/*
 * Checks an organ division from its wiring to its bus output. A key down or key up sets timings on
 * that key's contacts, each later step moves the contacts still in motion, and rendering one
 * sample weights the wheel levels by what the contacts conduct and sums them per bus. A division
 * has to be built before keys are triggered, and time passes only when it is stepped or rendered.
 * Its random generator starts from the tag, so equal tags and triggers repeat exactly. The last
 * test compares the fast stepping with a plain model that moves contacts one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kestrune/src/synthesis/quorle/division.hpp"

namespace kestrune::synthesis::quorle {
namespace {

// Seconds per sample at 48 kHz, about 0.0208 ms. This is also the resolution with which the tests
// can see a contact switch.
constexpr float kDt = 1.0f / 48000.0f;

TEST(OrganDivision, ContactsUseTheFootageWheels) {
    // The 16' partial of the lowest key would be wheel 1, an octave under wheel 13, where the
    // manual wheels start. It moves up 12 and shares wheel 13 with the 8' partial.
    EXPECT_EQ(manual_wheel(0, 0), 13);  // 16' folds up an octave
    EXPECT_EQ(manual_wheel(0, 2), 13);
    EXPECT_EQ(manual_wheel(0, 8), 49);
    EXPECT_EQ(manual_wheel(33, 2), 46);  // note 69: A 440
    // 60 + 13 + 36 = 109 lies above the top wheel, 91. One octave down is 97, still too high, so a
    // second one gives 85.
    EXPECT_EQ(manual_wheel(60, 8), 85);  // 109 folds down
    EXPECT_EQ(pedal_wheel(0, 0), 1);
    EXPECT_EQ(pedal_wheel(24, 7), 68);
    const Division d = manual_new(kUpperTag);
    // 61 keys with 9 contacts each make 549. The counts are asserted first because the loop and
    // the tap lookups below index by them.
    ASSERT_EQ(d.contact_count, 549u);
    ASSERT_EQ(d.tap_count, 549u);
    for (std::size_t c = 0; c < d.contact_count; ++c) {
        const int w = d.wires[c].connections[0].wheel;
        EXPECT_TRUE(w >= 13 && w <= 91) << c;
        // Contacts are numbered key by key, so contact = key * 9 + bus, and division and remainder
        // recover both.
        EXPECT_EQ(w, manual_wheel(c / 9, c % 9));
    }
    // Keys 0 and 12 share the 16' cell of wheel 13, in contact order.
    const TapRange r = d.cells[0][13];
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(d.taps[r.first].contact, 0u);
    EXPECT_EQ(d.taps[r.first + 1].contact, 12u * 9u);
    // 25 pedal keys with 8 contacts each.
    EXPECT_EQ(pedal_new(kPedalTag).contact_count, 200u);
}

TEST(OrganDivision, DrawbarGain) {
    struct Case {
        float position;
        float gain;
    };
    // Position 1 is -32.1 dB, a gain of 0.02483. Below it the gain falls in a straight line to
    // true zero, so 0.5 gives half of that, because a dB scale has no value for silence. Positions
    // outside 0 to 8 clamp, and NaN counts as closed.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.5f, 0.0124157f}, Case{1.0f, 0.024831336f},
                         Case{6.0f, std::pow(10.0f, -6.0f / 20.0f)}, Case{8.0f, 1.0f}, Case{9.0f, 1.0f},
                         Case{-1.0f, 0.0f}, Case{NAN, 0.0f}}) {
        EXPECT_NEAR(drawbar_gain(c.position), c.gain, 1e-6f) << c.position;
    }
    const float table_db[] = {-32.1f, -26.1f, -20.0f, -15.2f, -10.5f, -6.0f, -3.0f, 0.0f};
    for (int p = 1; p <= 8; ++p) EXPECT_NEAR(20.0f * std::log10(drawbar_gain(float(p))), table_db[p - 1], 1e-4f) << p;
    // Halfway between positions lies halfway in dB.
    EXPECT_NEAR(20.0f * std::log10(drawbar_gain(4.5f)), (-15.2f - 10.5f) / 2.0f, 1e-4f);
}

// Seconds from a trigger until the contact makes (press) or breaks (release).
float time_to_make(Division& d, std::size_t c) {
    // Zeroed wheels are enough because this helper reads contact states and ignores the sound.
    const WheelArray wheels{};
    // Gives up after about 100 ms and returns -1, which fails the lower bounds of the callers.
    for (int n = 1; n < 4800; ++n) {
        render_division(d, wheels, kDt);
        // A release is timed by the same flag, so it must read false until the contact breaks. If
        // it stayed true from the press, the first sample would end the wait.
        if (contact_now(d, c).made) return static_cast<float>(n) * kDt;
    }
    return -1.0f;
}

TEST(OrganDivision, MakeAndBreakDelays) {
    struct Case {
        float velocity;
        float press_delay;  // seconds before travel and jitter
    };
    // The delay falls in a straight line with velocity: 4 ms at 0, 0.5 ms at 1 and 4 - 0.5 * 3.5 =
    // 2.25 ms at 0.5.
    for (const Case v : {Case{1.0f, 0.0005f}, Case{0.0f, 0.004f}, Case{0.5f, 0.00225f}}) {
        Division d = manual_new(kLowerTag);
        const ContactTiming timing{0.0f, 0.0005f, 0.004f};
        const std::size_t key = 30;
        division_key_down(d, key, v.velocity, timing);
        for (std::size_t b = 0; b < 9; ++b) {
            // Timing a contact advances the whole division, so each bus is measured on a fresh
            // copy taken right after the trigger.
            Division probe = d;
            const std::size_t c = key * 9 + b;
            const float travel = probe.contacts[c].travel;
            const float t = time_to_make(probe, c);
            // The bounds allow 10 percent of jitter around the delay scaled by the contact's
            // travel, plus one sample because a switch is seen only at sample steps.
            EXPECT_GE(t, 0.9f * v.press_delay * travel - kDt) << "bus " << b;
            EXPECT_LE(t, 1.1f * v.press_delay * travel + kDt) << "bus " << b;
        }
    }
    // A release breaks 1.125 ms x travel after the note-off.
    Division d = manual_new(kLowerTag);
    const ContactTiming timing{};
    division_key_down(d, 5, 1.0f, timing);
    const WheelArray wheels{};
    for (int n = 0; n < 4800; ++n) render_division(d, wheels, kDt);
    // The press must have finished moving, or the release would be timed from a contact still in
    // motion.
    ASSERT_EQ(d.active_count, 0u);
    division_key_up(d, 5, timing);
    const std::size_t c = 5 * 9 + 2;
    const float t = time_to_make(d, c);
    EXPECT_GE(t, 0.9f * 0.001125f * d.contacts[c].travel - kDt);
    EXPECT_LE(t, 1.1f * 0.001125f * d.contacts[c].travel + kDt);
}

// Without click (with click a release may still bounce the contact).
TEST(OrganDivision, KeyReleasedBeforeMakingNeverSounds) {
    Division d = manual_new(kUpperTag);
    WheelArray wheels{};
    // Full wheel levels make any conduction visible on a bus, so a zero output can come only from
    // contacts that stayed open.
    wheels.fill(1.0f);
    const ContactTiming timing{0.0f, 0.0005f, 0.004f};
    division_key_down(d, 20, 0.0f, timing);  // makes after up to 4.4 ms
    // Guards the setup: a contact due within one sample would already make in the single render
    // below, and the test would fail for the wrong reason.
    for (std::size_t b = 0; b < 9; ++b) ASSERT_GT(d.contacts[20 * 9 + b].make_time, kDt);
    render_division(d, wheels, kDt);
    // The release arrives while the contacts are still travelling and has to cancel the pending
    // make, not queue a break after it.
    division_key_up(d, 20, timing);
    for (int n = 0; n < 4800; ++n) {
        const BusArray bus = render_division(d, wheels, kDt);
        for (float v : bus) ASSERT_EQ(v, 0.0f) << "sample " << n;
    }
    EXPECT_EQ(d.active_count, 0u);
    EXPECT_EQ(d.keys_down, 0u);
}

TEST(OrganDivision, IdleDivisionIsExactlySilent) {
    Division d = manual_new(kUpperTag);
    WheelArray wheels{};
    wheels.fill(0.7f);
    for (float v : render_division(d, wheels, kDt)) EXPECT_EQ(v, 0.0f);
    // After play and reset as well.
    division_key_down(d, 10, 1.0f, ContactTiming{});
    for (int n = 0; n < 480; ++n) render_division(d, wheels, kDt);
    // Shows that the division really sounded, at the 8' bus after about 10 ms, so the silence
    // after the reset means something.
    EXPECT_NE(render_division(d, wheels, kDt)[2], 0.0f);
    division_reset(d);
    EXPECT_EQ(d.keys_down, 0u);
    EXPECT_EQ(d.active_count, 0u);
    for (float v : render_division(d, wheels, kDt)) EXPECT_EQ(v, 0.0f);
    // The call returns true for a key that was up. A key left marked as down by the reset would
    // not trigger again.
    EXPECT_TRUE(division_key_down(d, 10, 1.0f, ContactTiming{}));  // the key is up again
}

TEST(OrganDivision, ClickShapesBounceAndTimeConstant) {
    Division d = manual_new(kUpperTag);
    for (std::size_t k = 0; k < 61; ++k) division_key_down(d, k, 0.7f, ContactTiming{0.01f, 0.0005f, 0.004f});
    for (std::size_t c = 0; c < d.contact_count; ++c) {
        EXPECT_EQ(d.contacts[c].bounce_count, 0u);
        // The filter time shrinks linearly with click: 0.003 - 0.002955 * 0.01 = 2.97 ms here, and
        // 0.045 ms at full click, which lets the sharp edges through.
        EXPECT_NEAR(d.contacts[c].tau, 0.003f - 0.002955f * 0.01f, 1e-9f);
    }
    Division full = manual_new(kUpperTag);
    int bouncing = 0;
    for (std::size_t k = 0; k < 61; ++k) division_key_down(full, k, 0.7f, ContactTiming{1.0f, 0.0005f, 0.004f});
    for (std::size_t c = 0; c < full.contact_count; ++c) {
        // The comparison adds 1 for each contact that drew a bounce. Three quarters of 549 is
        // about 411, so the bound of 300 leaves room for the random draw.
        bouncing += full.contacts[c].bounce_count > 0;
        EXPECT_NEAR(full.contacts[c].tau, 0.000045f, 1e-9f);
    }
    EXPECT_GT(bouncing, 300);  // about three quarters draw at least one window
}

// The same tag and the same triggers give the same contacts, sample for sample.
TEST(OrganDivision, SameTagSameContacts) {
    Division a = manual_new(kLowerTag);
    Division b = manual_new(kLowerTag);
    const Division other = manual_new(kUpperTag);
    // The tag alone already changes the contacts' travel, before any key is struck.
    EXPECT_NE(a.contacts[0].travel, other.contacts[0].travel);
    WheelArray wheels{};
    // Gives the wheels different levels, so that a contact tied to the wrong wheel changes the
    // sum.
    for (std::size_t w = 0; w < wheels.size(); ++w) wheels[w] = std::sin(float(w));
    const ContactTiming timing{};
    for (Division* d : {&a, &b}) {
        division_key_down(*d, 3, 0.9f, timing);
        division_key_down(*d, 40, 0.2f, timing);
    }
    for (int n = 0; n < 960; ++n) {
        if (n == 100) {
            division_key_up(a, 3, timing);
            division_key_up(b, 3, timing);
        }
        const BusArray x = render_division(a, wheels, kDt);
        const BusArray y = render_division(b, wheels, kDt);
        ASSERT_EQ(x, y) << n;
    }
    // Equal generator states show that both took the same random draws, which also covers
    // differences that have not become audible yet.
    EXPECT_EQ(a.rng_state, b.rng_state);
}

// A division rebuilt in place over one that was played (keys down, contacts in motion, the
// generator advanced) sounds exactly like a new one: nothing of the old motion survives.
TEST(OrganDivision, BuiltInPlaceOverAPlayedDivisionIsNew) {
    struct Case {
        const char* name;
        Division (*fresh)(std::uint64_t);
        void (*build)(Division&, std::uint64_t);
        std::uint64_t tag;
        std::size_t keys;
    };
    WheelArray wheels{};
    for (std::size_t w = 0; w < wheels.size(); ++w) wheels[w] = std::sin(0.7f * float(w));
    const ContactTiming timing{};
    for (const Case cs : {Case{"manual", manual_new, manual_build, kUpperTag, kManualKeys},
                          Case{"pedal", pedal_new, pedal_build, kPedalTag, kPedalKeys}}) {
        // The vector keeps both divisions on the heap, and the references stay valid because it is
        // not resized.
        std::vector<Division> built(2);
        Division& played = built[0];
        Division& fresh = built[1];
        // Starts from another tag than the one rebuilt below, so leftover travel or generator
        // state would differ from the fresh division.
        played = cs.fresh(kLowerTag);
        for (std::size_t k = 0; k < cs.keys; k += 2) division_key_down(played, k, 0.6f, timing);
        // 30 samples are 0.625 ms, short enough to leave contacts moving. The assertion after it
        // confirms this, since a settled division would prove little.
        for (int n = 0; n < 30; ++n) render_division(played, wheels, kDt);  // stopped mid-motion
        ASSERT_NE(played.active_count, 0u) << cs.name;
        cs.build(played, cs.tag);
        fresh = cs.fresh(cs.tag);
        EXPECT_EQ(played.active_count, 0u) << cs.name;
        EXPECT_EQ(played.keys_down, 0u) << cs.name;
        EXPECT_EQ(played.rng_state, fresh.rng_state) << cs.name;
        // Both get the same strike after the rebuild. Leftover motion, a stale cell or a shifted
        // generator would show up as the first unequal sample.
        for (Division* d : {&played, &fresh}) division_key_down(*d, 1, 0.9f, timing);
        for (int n = 0; n < 960; ++n) {
            if (n == 300)
                for (Division* d : {&played, &fresh}) division_key_up(*d, 1, timing);
            const BusArray x = render_division(played, wheels, kDt);
            const BusArray y = render_division(fresh, wheels, kDt);
            ASSERT_EQ(x, y) << cs.name << " sample " << n;
        }
    }
}

// The stepping of all contacts in motion against `contact_step` applied to each contact on its
// own, with the cells formed afresh from the conductions: presses and releases of many keys at
// once, with every click setting (bounces, slow and fast conduction filters) and retriggers of
// contacts still in motion.
TEST(OrganDivision, SteppingMatchesContactByContact) {
    struct Case {
        float click;
        float velocity;
    };
    for (const Case cs : {Case{0.0f, 0.3f}, Case{0.5f, 0.8f}, Case{1.0f, 1.0f}, Case{0.7f, 0.1f}}) {
        Division d = manual_new(kLowerTag);
        ContactTiming timing;
        timing.click_amount = cs.click;
        // The model starts as a copy of the contacts and is then advanced one contact at a time,
        // beside the division's own stepping.
        std::vector<KeyContact> model(d.contacts.begin(), d.contacts.begin() + d.contact_count);
        std::vector<bool> moving(d.contact_count, false);
        // Must run after each trigger and before the next step, because the trigger gives contacts
        // new timings that the model has to take over. It marks contacts as moving but does not
        // clear marks, which is left to the model.
        const auto note_active = [&] {
            for (std::size_t c = 0; c < d.contact_count; ++c) {
                if (d.contacts[c].active) moving[c] = true;
                model[c] = contact_now(d, c);  // a trigger rewrites the contact's timing
            }
        };
        bool same = true;
        for (int n = 0; n < 3000 && same; ++n) {
            if (n == 0)
                for (std::size_t k = 0; k < kManualKeys; k += 2) division_key_down(d, k, cs.velocity, timing);
            if (n == 20)
                for (std::size_t k = 1; k < kManualKeys; k += 2) division_key_down(d, k, cs.velocity, timing);
            // By now the even keys have moved for 45 samples and the odd ones for 25, so this
            // release catches contacts in motion. The release at 1200 also reaches keys that are
            // already up.
            if (n == 45)
                for (std::size_t k = 0; k < kManualKeys; k += 3) division_key_up(d, k, timing);  // some in motion
            if (n == 1200)
                for (std::size_t k = 0; k < kManualKeys; ++k) division_key_up(d, k, timing);
            // This list has to match the trigger samples above, or the model would miss a trigger.
            if (n == 0 || n == 20 || n == 45 || n == 1200) note_active();
            step_contacts(d, kDt);
            for (std::size_t c = 0; c < d.contact_count; ++c) {
                if (!moving[c]) continue;
                KeyContact& k = model[c];
                // Before its make time a contact only counts time. After that, contact_step runs
                // its bounces and conduction filter and returns true once the motion has ended.
                if (!k.made && k.elapsed + kDt < k.make_time) {
                    k.elapsed += kDt;
                } else if (contact_step(k, kDt, -std::expm1(-kDt / std::max(k.tau, 0.000045f)))) {
                    moving[c] = false;
                }
                const KeyContact got = contact_now(d, c);
                // Bits are compared rather than values, so even a last-digit rounding difference
                // or a zero of the other sign counts as a mismatch.
                same = same && std::memcmp(&got.conduction, &k.conduction, sizeof(float)) == 0 &&
                       std::memcmp(&got.elapsed, &k.elapsed, sizeof(float)) == 0 && got.made == k.made &&
                       got.active == moving[c];
                EXPECT_TRUE(same) << "click " << cs.click << " sample " << n << " contact " << c;
                if (!same) break;
            }
            // Every cell: its taps' conduction x voicing x weight, summed in tap order from +0.
            for (std::size_t b = 0; b < d.buses && same; ++b) {
                for (std::size_t w = 0; w < kWheelSlots; ++w) {
                    const TapRange r = d.cells[b][w];
                    float sum = 0.0f;
                    // Float addition depends on order, so the sum must follow tap order to match
                    // bit for bit. A cell without taps stays at +0.
                    for (std::size_t t = r.first; t < r.first + r.count; ++t) {
                        sum +=
                            model[d.taps[t].contact].conduction * model[d.taps[t].contact].voicing * d.taps[t].weight;
                    }
                    // The index order turns round here: the cells go by bus and then wheel, the
                    // matrix by wheel and then bus.
                    same = std::memcmp(&sum, &d.matrix[w][b], sizeof sum) == 0;
                    EXPECT_TRUE(same) << "click " << cs.click << " sample " << n << " bus " << b << " wheel " << w;
                    if (!same) break;
                }
            }
        }
        // The last release leaves 1800 samples, 37.5 ms, in which the contacts must come to rest.
        EXPECT_EQ(d.active_count, 0u) << cs.click;
    }
}

}  // namespace
}  // namespace kestrune::synthesis::quorle
