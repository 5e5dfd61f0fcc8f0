// The organ engine against a plain model of its per-sample render: one tonewheel step, one
// `render_division` per division, the gains, the percussion, the pedal mix and the key
// compression, nothing rendered ahead or cached. Every script must give the same samples bit
// for bit, whatever the engine forms per block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"

namespace kestrune::synthesis::quorle {
namespace {

constexpr float kReferenceRate = 48000.0f;

// The rate as a value known only at run time. The engine computes its coefficients from the
// rate it is built for; computed from the constant, the compiler would fold them with its own
// exact arithmetic, while MinGW's expm1f can differ from that in the last bit.
float run_time_rate() {
    static volatile float rate = kReferenceRate;
    return rate;
}

struct Model {
    ToneWheelBank bank = tonewheel_bank_new(kReferenceRate, vintage_settings(true));
    Division upper = manual_new(kUpperTag);
    Division lower = manual_new(kLowerTag);
    Division pedal = pedal_new(kPedalTag);
    Percussion perc{};
    std::optional<OrganControls> prev;
    std::array<float, kManualBuses> upper_targets{}, upper_gains{}, lower_targets{}, lower_gains{};
    std::array<float, 2> pedal_targets{}, pedal_gains{};
    float drawbar_target = 1.0f, drawbar_level = 1.0f, level_target = 0.0f, level = 0.0f;
    float swell_gain = 1.0f, comp_gain = 1.0f, pedal_lp = 0.0f;
    float gain_coeff = -std::expm1(-1.0f / (0.01f * run_time_rate()));
    float comp_coeff = -std::expm1(-1.0f / (0.005f * run_time_rate()));
    float pedal_coeff = -std::expm1(-6.28318530717958647692f * 250.0f / run_time_rate());

    Division& division(OrganDivision d) {
        return d == OrganDivision::Upper ? upper : d == OrganDivision::Lower ? lower : pedal;
    }

    void apply(const OrganControls& c) {
        for (std::size_t k = 0; k < kManualBuses; ++k) {
            upper_targets[k] = drawbar_gain(c.upper[k]);
            lower_targets[k] = drawbar_gain(c.lower[k]);
        }
        if (c.perc_on) upper_targets[8] = 0.0f;
        for (std::size_t k = 0; k < 2; ++k) pedal_targets[k] = drawbar_gain(c.pedal[k]);
        drawbar_target = c.perc_on && !c.perc_soft ? 0.60512f : 1.0f;
        level_target = c.perc_on ? (c.perc_fast ? 4.5f : 3.0f) * (c.perc_soft ? 0.5012f : 1.0f) : 0.0f;
        swell_gain = std::isnan(c.swell)
                         ? 1.0f
                         : std::pow(10.0f, ((1.0f - effects::clamp_safe(c.swell, 0.0f, 1.0f)) * -40.0f) / 20.0f);
        if (!prev || prev->tuning != c.tuning) set_tuning(bank, c.tuning);
        if (!prev || prev->vintage != c.vintage) set_vintage(bank, vintage_settings(c.vintage));
        prev = c;
    }

    float tick(OrganControls& c, float swell) {
        c.swell = swell;
        if (!prev || !(*prev == c)) apply(c);
        tonewheel_step(bank);
        const float dt = 1.0f / kReferenceRate;
        const BusArray up = render_division(upper, bank.crossed, dt);
        const BusArray lo = render_division(lower, bank.crossed, dt);
        const BusArray pd = render_division(pedal, bank.crossed, dt);
        const auto glide = [](float& v, float t, float k) { v += (t - v) * k; };
        for (std::size_t k = 0; k < kManualBuses; ++k) glide(upper_gains[k], upper_targets[k], gain_coeff);
        for (std::size_t k = 0; k < kManualBuses; ++k) glide(lower_gains[k], lower_targets[k], gain_coeff);
        glide(drawbar_level, drawbar_target, gain_coeff);
        glide(level, level_target, gain_coeff);
        glide(pedal_gains[0], pedal_targets[0], gain_coeff);
        glide(pedal_gains[1], pedal_targets[1], gain_coeff);
        float u = 0.0f, l = 0.0f;
        for (std::size_t k = 0; k < kManualBuses; ++k) u += up[k] * upper_gains[k];
        for (std::size_t k = 0; k < kManualBuses; ++k) l += lo[k] * lower_gains[k];

        const float source = c.perc_third ? up[4] : up[3];
        if (perc.coeff_rate != kReferenceRate) percussion_set_rate(perc, kReferenceRate);
        if (division_busy(upper)) {
            perc.envelope *= c.perc_fast ? perc.fast_decay : perc.slow_decay;
            if (perc.envelope < 1e-7) perc.envelope = 0.0;
        } else {
            perc.envelope += (1.0 - perc.envelope) * perc.recharge;
            perc.lowpass_state = 0.0f;
        }
        float lp = perc.lowpass_state + (source - perc.lowpass_state) * perc.lowpass_coeff;
        if (!std::isfinite(lp)) lp = 0.0f;
        perc.lowpass_state = std::fabs(lp) < 1e-20f ? 0.0f : lp;
        const float percussion = static_cast<float>(perc.envelope) * (source - perc.lowpass_state);

        const float m16 = pd[0] + 0.5f * pd[1] + 0.3f * pd[2] + 0.15f * pd[3] + 0.06f * pd[4];
        const float lp16 = pedal_lp + (m16 - pedal_lp) * pedal_coeff;
        pedal_lp = std::fabs(lp16) < 1e-20f ? 0.0f : lp16;
        const float m8 =
            pd[1] + 0.25f * pd[2] + 0.5f * pd[3] + 0.25f * pd[4] + 0.2f * pd[5] + 0.1f * pd[6] + 0.08f * pd[7];
        const float ped = pedal_lp * pedal_gains[0] + m8 * pedal_gains[1];

        static constexpr std::array<float, 11> kCompDb = {0.0f,     0.0f,     -1.1598f, -2.0291f, -2.4987f, -2.9952f,
                                                          -3.5218f, -4.0823f, -4.6815f, -4.9975f, -4.9998f};
        float comp_target = 1.0f;
        if (c.key_comp) {
            const std::uint32_t n = upper.keys_down + lower.keys_down + pedal.keys_down;
            comp_target = std::pow(10.0f, kCompDb[n < 10 ? n : 10] / 20.0f);
        }
        glide(comp_gain, comp_target, comp_coeff);
        return ((percussion * level + l + u * drawbar_level + ped) * comp_gain + bank.leakage_out) * 0.028f *
               swell_gain;
    }
};

// Runs one script on the engine and on the model side by side; `step` is called before every
// sample with the sample index and may press keys or change the controls of both.
struct Pair {
    std::unique_ptr<OrganEngine> e = std::make_unique<OrganEngine>();
    std::unique_ptr<Model> m = std::make_unique<Model>();
    OrganControls ce, cm;
    ContactTiming timing;

    // Run mode: the engine renders through `organ_run` in runs of uneven length, each ended
    // early by a change (a key, a control, a reset, a new swell); the model still sample by sample.
    bool runs = false;
    std::size_t now = 0;   // the sample the script is at
    std::size_t done = 0;  // samples the engine has rendered in run mode
    std::size_t run_index = 0;
    std::vector<float> engine_out;

    explicit Pair(const OrganControls& c) : ce(c), cm(c) { organ_engine_build(*e, kReferenceRate); }

    static float swell_at(std::size_t i, bool sweep) {
        return sweep ? 0.5f + 0.4f * std::sin(0.003f * static_cast<float>(i))
                     : 0.7f + 0.3f * static_cast<float>((i / 700) % 2);
    }

    // Renders the engine's runs up to (not including) sample `end`.
    void catch_up(std::size_t end) {
        constexpr std::array<std::size_t, 7> kRuns = {64, 1, 7, 200, 33, 256, 130};
        while (runs && done < end) {
            const std::size_t swell_end = (done / 700 + 1) * 700;
            const std::size_t n = std::min({kRuns[run_index++ % kRuns.size()], end - done, swell_end - done});
            organ_run(*e, ce, swell_at(done, false), engine_out.data() + done, n);
            done += n;
        }
    }

    void down(OrganDivision d, std::size_t key, float velocity) {
        catch_up(now);
        EXPECT_EQ(organ_key_down(*e, d, key, velocity, timing),
                  division_key_down(m->division(d), key, velocity, timing));
    }
    void up(OrganDivision d, std::size_t key) {
        catch_up(now);
        EXPECT_EQ(organ_key_up(*e, d, key, timing), division_key_up(m->division(d), key, timing));
    }
    void reset() {
        catch_up(now);
        organ_reset(*e);
        for (Division* d : {&m->upper, &m->lower, &m->pedal}) division_reset(*d);
        m->perc.envelope = 1.0;
        m->perc.lowpass_state = 0.0f;
        m->pedal_lp = 0.0f;
        m->comp_gain = 1.0f;
    }
    // Sets the percussion envelope of both, e.g. just above its floor.
    void envelope(double value) {
        catch_up(now);
        e->percussion.envelope = value;
        m->perc.envelope = value;
    }
    // Sets the percussion filter's state of both.
    void percussion_lowpass(float value) {
        catch_up(now);
        e->percussion.lowpass_state = value;
        m->perc.lowpass_state = value;
    }
    void controls(const std::function<void(OrganControls&)>& edit) {
        catch_up(now);
        edit(ce);
        edit(cm);
    }

    // Index of the first sample that differs, or n when none does; `peak` gets the largest |y|.
    // `sweep`: the swell moves every sample (an expression pedal), else it steps now and then.
    std::size_t run(std::size_t n, bool sweep, const std::function<void(Pair&, std::size_t)>& step, float& peak) {
        peak = 0.0f;
        if (runs) {
            engine_out.assign(n, 0.0f);
            std::vector<float> model_out(n);
            for (now = 0; now < n; ++now) {
                step(*this, now);
                model_out[now] = m->tick(cm, swell_at(now, sweep));
            }
            catch_up(n);
            for (std::size_t i = 0; i < n; ++i) {
                if (std::memcmp(&engine_out[i], &model_out[i], sizeof(float)) != 0) return i;
                peak = std::fmax(peak, std::fabs(engine_out[i]));
            }
            return n;
        }
        for (std::size_t i = 0; i < n; ++i) {
            step(*this, i);
            const float swell = swell_at(i, sweep);
            const float ye = organ_tick(*e, ce, swell);
            const float ym = m->tick(cm, swell);
            if (std::memcmp(&ye, &ym, sizeof ye) != 0) return i;
            peak = std::fmax(peak, std::fabs(ye));
        }
        return n;
    }
};

OrganControls init_controls() {
    OrganControls c;
    c.upper = {8, 8, 8, 0, 0, 0, 0, 0, 0};
    c.lower = {8, 3, 8, 0, 0, 0, 0, 0, 0};
    c.pedal = {8, 0};
    c.perc_third = true;
    c.perc_fast = true;
    c.key_comp = true;
    c.vintage = true;
    return c;
}

// Init with the pedal's 8' drawbar pulled out too.
OrganControls pedal_controls() {
    OrganControls c = init_controls();
    c.pedal = {8, 5};
    return c;
}

struct Script {
    const char* name;
    OrganControls controls;
    float click;
    bool sweep;
    std::size_t samples;
    std::function<void(Pair&, std::size_t)> step;
};

TEST(OrganReference, EngineMatchesThePerSampleModel) {
    OrganControls perc = init_controls();
    perc.perc_on = true;
    perc.upper = {8, 8, 8, 4, 0, 0, 0, 2, 5};
    perc.pedal = {8, 4};
    OrganControls quiet = perc;
    quiet.vintage = false;
    OrganControls dry{};
    dry.perc_third = false;
    const std::vector<Script> scripts = {
        // Chords pressed and released at odd sample offsets, across wheel blocks.
        // The drawbar gains settle after about 10000 samples; the later changes meet them at rest.
        {"chords", pedal_controls(), 0.5f, false, 24000,
         [](Pair& p, std::size_t i) {
             if (i == 37)
                 for (std::size_t k : {0, 6, 12, 18, 24, 30, 36, 42}) p.down(OrganDivision::Upper, k, 0.8f);
             if (i == 1501) p.down(OrganDivision::Lower, 20, 0.3f);
             if (i == 2222) p.down(OrganDivision::Pedal, 3, 1.0f);
             if (i == 4000) p.up(OrganDivision::Upper, 12);
             if (i == 4003) p.down(OrganDivision::Upper, 13, 0.1f);
             if (i == 14003) p.up(OrganDivision::Upper, 18);
             if (i == 15555) p.down(OrganDivision::Pedal, 9, 0.5f);
             if (i == 17001) p.up(OrganDivision::Lower, 20);
             if (i == 19000) p.controls([](OrganControls& c) { c.perc_third = false; });
             if (i == 21100)
                 for (std::size_t k = 0; k < 61; ++k) p.up(OrganDivision::Upper, k);
         }},
        // Percussion on, a drawbar moved while keys sound, percussion switches and vintage
        // toggled, a retune, and the plug-in's reset in the middle of a phrase.
        {"controls", perc, 1.0f, false, 12000,
         [](Pair& p, std::size_t i) {
             if (i == 5) p.down(OrganDivision::Upper, 33, 1.0f);
             if (i == 900) p.controls([](OrganControls& c) { c.upper[3] = 6.5f; });
             if (i == 1900) p.controls([](OrganControls& c) { c.perc_third = false; });
             if (i == 2500) p.down(OrganDivision::Upper, 40, 0.5f);
             if (i == 2600) p.down(OrganDivision::Pedal, 5, 0.8f);
             if (i == 9000) p.up(OrganDivision::Pedal, 5);
             if (i == 3100)
                 p.controls([](OrganControls& c) {
                     c.perc_fast = false;
                     c.perc_soft = true;
                 });
             if (i == 4100) p.controls([](OrganControls& c) { c.vintage = false; });
             if (i == 5000) p.controls([](OrganControls& c) { c.tuning = 452.0f; });
             if (i == 6000) p.reset();
             if (i == 6001) p.down(OrganDivision::Lower, 2, 0.9f);
             if (i == 7000)
                 p.controls([](OrganControls& c) {
                     c.perc_on = false;
                     c.key_comp = false;
                 });
             if (i == 8000) p.up(OrganDivision::Lower, 2);
         }},
        // Every key of all three divisions in one sample, then all released together.
        {"burst", init_controls(), 0.7f, false, 6000,
         [](Pair& p, std::size_t i) {
             if (i == 100 || i == 3300) {
                 for (std::size_t k = 0; k < kManualKeys; ++k) p.down(OrganDivision::Upper, k, 0.8f);
                 for (std::size_t k = 0; k < kManualKeys; ++k) p.down(OrganDivision::Lower, k, 0.6f);
                 for (std::size_t k = 0; k < kPedalKeys; ++k) p.down(OrganDivision::Pedal, k, 0.9f);
             }
             if (i == 2000) {
                 for (std::size_t k = 0; k < kManualKeys; ++k) p.up(OrganDivision::Upper, k);
                 for (std::size_t k = 0; k < kManualKeys; ++k) p.up(OrganDivision::Lower, k);
                 for (std::size_t k = 0; k < kPedalKeys; ++k) p.up(OrganDivision::Pedal, k);
             }
         }},
        // The percussion envelope crossing its floor while a chord is held, and the pedal's
        // filter settling to 0 after its key is released.
        {"floor", perc, 0.5f, false, 9000,
         [](Pair& p, std::size_t i) {
             if (i == 10)
                 for (std::size_t k : {24, 28, 31}) p.down(OrganDivision::Upper, k, 0.9f);
             if (i == 20) p.down(OrganDivision::Pedal, 4, 0.9f);
             if (i == 1000) p.up(OrganDivision::Pedal, 4);
             if (i == 3001) p.envelope(1.0003e-7);
         }},
        // Without leakage, so that nothing hides a tiny filter state: a pedal note fading out
        // (its filter settles to exactly 0), then a key struck on a percussion filter left just
        // above 0 while its source is still silent.
        {"settle", quiet, 0.5f, false, 6000,
         [](Pair& p, std::size_t i) {
             if (i == 10) p.down(OrganDivision::Pedal, 4, 0.9f);
             if (i == 300) p.up(OrganDivision::Pedal, 4);
             if (i == 4000) {
                 p.percussion_lowpass(1e-25f);
                 p.down(OrganDivision::Upper, 30, 0.2f);
             }
         }},
        // No click: slow contacts; the lower and pedal drawbars silent.
        {"dry", dry, 0.0f, false, 5000,
         [](Pair& p, std::size_t i) {
             if (i == 0) p.controls([](OrganControls& c) { c.upper[2] = 8.0f; });
             if (i == 64) p.down(OrganDivision::Upper, 10, 0.5f);
             if (i == 127) p.down(OrganDivision::Lower, 11, 0.5f);
             if (i == 2000) p.up(OrganDivision::Upper, 10);
         }},
        // An expression pedal in motion over held keys, a drawbar pulled and a key pressed
        // meanwhile.
        {"expression", init_controls(), 0.5f, true, 8000,
         [](Pair& p, std::size_t i) {
             if (i == 3)
                 for (std::size_t k : {5, 12, 19, 26}) p.down(OrganDivision::Upper, k, 0.7f);
             if (i == 2500) p.controls([](OrganControls& c) { c.upper[5] = 7.0f; });
             if (i == 4100) p.down(OrganDivision::Lower, 30, 0.5f);
             if (i == 6000) p.controls([](OrganControls& c) { c.perc_on = true; });
         }},
    };
    for (const Script& s : scripts) {
        // Sample by sample, then (where the swell holds still between changes) in runs.
        for (bool runs : {false, true}) {
            if (runs && s.sweep) continue;
            Pair p(s.controls);
            p.runs = runs;
            p.timing.click_amount = s.click;
            float peak = 0.0f;
            EXPECT_EQ(p.run(s.samples, s.sweep, s.step, peak), s.samples) << s.name << (runs ? " in runs" : "");
            EXPECT_GT(peak, 1e-3f) << s.name;
        }
    }
}

}  // namespace
}  // namespace kestrune::synthesis::quorle
