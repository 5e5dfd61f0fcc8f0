// The per-sample effect frame: the default modulation patch, slot rules and tempo sync.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "src/fx_frame_builder.hpp"

using namespace quorle;
using kestrune::params::ModDestination;
using kestrune::params::ModSource;

namespace {

struct FrameFixture : ::testing::Test {
    std::shared_ptr<params::QuorleParams> params = params::params_new();
    MidiState midi = midi_state_new();
    ModulationState mod;

    kestrune::effects::FxFrame frame(float tempo = 120.0f) { return build_fx_frame(*params, midi, mod, tempo); }
    // Lets the smoothed pedal lanes settle.
    kestrune::effects::FxFrame settle() {
        kestrune::effects::FxFrame f;
        for (int i = 0; i < 44100; ++i) f = frame();
        return f;
    }
    void set_slot(int n, ModSource src, ModDestination dst, float amount) {
        auto& s = params->mod_matrix.slots[static_cast<std::size_t>(n)];
        s.src.set_plain(static_cast<int>(src));
        s.dst.set_plain(static_cast<int>(dst));
        s.amt.set_plain(amount);
        s.amt.reset_smoother();
    }
    // Frames compare as their fields: the bytes up to the last one (the record ends in padding).
    static bool same_frame(const kestrune::effects::FxFrame& a, const kestrune::effects::FxFrame& b) {
        return std::memcmp(&a, &b, offsetof(kestrune::effects::FxFrame, flanger_triangle) + 1) == 0;
    }
};

}  // namespace

TEST_F(FrameFixture, DefaultPatchSwitchesRotarySpeed) {
    struct Case {
        float wheel;
        bool latch;
        int setting;
        int shown;
    } cases[] = {
        {0.0f, false, 1, 1},  {0.5f, false, 1, 2}, {1.0f, true, 1, 1}, {0.0f, true, 2, 1},
        {0.49f, false, 2, 2}, {1.0f, false, 0, 0}, {1.0f, true, 0, 0},
    };
    for (auto c : cases) {
        params->fx.rotary.speed.set_plain(c.setting);
        midi.mod_wheel = c.wheel;
        midi.latch = c.latch;
        const auto f = settle();
        EXPECT_EQ(f.rotary_speed, c.shown) << c.wheel << " " << c.latch << " " << c.setting;
        EXPECT_EQ(mod.rotary_speed_shown, c.shown);
    }
}

TEST_F(FrameFixture, FlipViaAndSummedFloatDestinations) {
    // A zero source with flip: -1 x amount (unipolar) or 0.5 x amount (bipolar).
    set_slot(0, ModSource::Env1, ModDestination::FxReverbMix, 0.2f);
    set_slot(1, ModSource::Lfo1, ModDestination::FxFilterMix, 0.4f);
    params->mod_matrix.slots[0].flip.set_plain(true);
    params->mod_matrix.slots[1].flip.set_plain(true);
    frame();
    EXPECT_FLOAT_EQ(mod.mod_dest_sums[static_cast<int>(ModDestination::FxReverbMix)], -0.2f);
    EXPECT_FLOAT_EQ(mod.mod_dest_sums[static_cast<int>(ModDestination::FxFilterMix)], 0.2f);

    // A via source that is always 0 silences the slot.
    params->mod_matrix.slots[1].via.set_plain(1);  // Env 1
    frame();
    EXPECT_EQ(mod.mod_dest_sums[static_cast<int>(ModDestination::FxFilterMix)], 0.0f);

    // Two slots on one destination add before the one modulation.
    params->mod_matrix.slots[0].flip.set_plain(false);
    params->mod_matrix.slots[1].via.set_plain(0);
    params->mod_matrix.slots[1].flip.set_plain(false);
    set_slot(0, ModSource::ModWheel, ModDestination::FxReverbMix, 0.25f);
    set_slot(1, ModSource::ModWheel, ModDestination::FxReverbMix, 0.25f);
    midi.mod_wheel = 1.0f;
    params->fx.reverb.mix.set_plain(0.1f);
    params->fx.reverb.mix.reset_smoother();
    const auto f = frame();
    EXPECT_NEAR(f.reverb_mix, 0.6f, 1e-6);
}

TEST_F(FrameFixture, NonFiniteAmountsAreSkipped) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        set_slot(0, ModSource::ModWheel, ModDestination::FxDelayMix, 1.0f);
        params->mod_matrix.slots[0].amt.set_plain(bad);  // refused: stays finite
        midi.mod_wheel = 1.0f;
        const auto f = frame();
        EXPECT_TRUE(std::isfinite(f.delay_mix));
        EXPECT_TRUE(std::isfinite(mod.mod_dest_sums[static_cast<int>(ModDestination::FxDelayMix)]));
    }
}

TEST_F(FrameFixture, TempoSyncComesBeforeModulation) {
    params->fx.chorus.sync.set_plain(5);  // 1/4
    params->fx.delay.sync.set_plain(5);
    auto f = frame(120.0f);
    EXPECT_FLOAT_EQ(f.chorus_rate, 2.0f);
    EXPECT_FLOAT_EQ(f.delay_time, 0.5f);
    params->fx.chorus.sync.set_plain(12);  // 1/32 at 120 BPM: 16 Hz, outside the 0.05..10 range
    f = frame(120.0f);
    EXPECT_FLOAT_EQ(f.chorus_rate, 16.0f);
    // A modulation sum brings it back into the range.
    set_slot(0, ModSource::ModWheel, ModDestination::FxChorusRate, 0.01f);
    midi.mod_wheel = 1.0f;
    f = frame(120.0f);
    EXPECT_LE(f.chorus_rate, 10.0f);
}

// A block fixes what cannot move inside it and reuses the last frame while the sources stand
// still; every frame must still be the one built from scratch for that sample.
TEST_F(FrameFixture, BlockFramesEqualFramesBuiltFromScratch) {
    auto fresh = params::params_new();
    MidiState fresh_midi = midi_state_new();
    ModulationState fresh_mod;
    for (auto* tree : {params.get(), fresh.get()}) {
        for (auto& e : tree->list_parameters()) {
            e.param.param->set_sample_rate(48000.0f);
            e.param.param->reset_smoother();
        }
    }
    // Each step changes the same things in both trees at a block's start.
    struct Step {
        const char* what;
        void (*apply)(params::QuorleParams&, MidiState&);
    } steps[] = {
        {"steady", [](params::QuorleParams&, MidiState&) {}},
        {"wheel up", [](params::QuorleParams&, MidiState& m) { m.mod_wheel = 0.7f; }},
        {"reverb mix moves", [](params::QuorleParams& p, MidiState&) { p.fx.reverb.mix.set_plain(0.8f); }},
        {"slot on cutoff",
         [](params::QuorleParams& p, MidiState&) {
             p.mod_matrix.slots[0].dst.set_plain(static_cast<int>(ModDestination::FxFilterCutoff));
             p.mod_matrix.slots[0].amt.set_plain(-0.3f);  // moves
         }},
        {"synced chorus rate moves",
         [](params::QuorleParams& p, MidiState&) {
             p.fx.chorus.sync.set_plain(5);
             p.fx.chorus.rate.set_plain(7.0f);
         }},
        {"latch and brake",
         [](params::QuorleParams& p, MidiState& m) {
             m.latch = true;
             p.mod_matrix.slots[1].dst.set_plain(static_cast<int>(ModDestination::FxRotaryBrake));
         }},
        {"both slots on one field",
         [](params::QuorleParams& p, MidiState& m) {
             p.mod_matrix.slots[1].dst.set_plain(static_cast<int>(ModDestination::FxFilterCutoff));
             p.mod_matrix.slots[1].via.set_plain(7);  // mod wheel
             m.mod_wheel = 0.2f;
         }},
        {"steady again", [](params::QuorleParams&, MidiState&) {}},
    };
    for (const Step& step : steps) {
        step.apply(*params, midi);
        step.apply(*fresh, fresh_midi);
        for (int b = 0; b < 12; ++b) {
            const FxFrameBlock block = fx_frame_block(*params, 120.0f);
            for (int i = 0; i < 256; ++i) {
                // The wheel moves inside blocks now and then, and comes back.
                const float wheel = (i / 64) % 2 ? midi.mod_wheel : 0.5f;
                const float keep = midi.mod_wheel;
                midi.mod_wheel = fresh_midi.mod_wheel = wheel;
                const auto a = build_fx_frame(*params, midi, mod, 120.0f, block);
                const auto b2 = build_fx_frame(*fresh, fresh_midi, fresh_mod, 120.0f);
                midi.mod_wheel = fresh_midi.mod_wheel = keep;
                ASSERT_TRUE(same_frame(a, b2)) << step.what << " block " << b << " sample " << i;
                ASSERT_EQ(mod.mod_dest_sums, fresh_mod.mod_dest_sums) << step.what;
                ASSERT_EQ(mod.mod_sources, fresh_mod.mod_sources) << step.what;
                ASSERT_EQ(mod.rotary_speed_shown, fresh_mod.rotary_speed_shown) << step.what;
            }
        }
    }
}

// A smoother that still moves steps once per sample, also when its value does not reach the
// frame (a bypassed slot's amount, a synced rate); one that has arrived stays where it is.
TEST_F(FrameFixture, MovingSmoothersStepOncePerSample) {
    for (auto& e : params->list_parameters()) {
        e.param.param->set_sample_rate(48000.0f);
        e.param.param->reset_smoother();
    }
    auto& amt = params->mod_matrix.slots[0].amt;
    params->mod_matrix.slots[0].byp.set_plain(true);
    amt.set_plain(0.5f);
    params->fx.chorus.sync.set_plain(5);  // 1/4: 2 Hz at 120 BPM
    params->fx.chorus.rate.set_plain(6.0f);
    params->fx.delay.mix.set_plain(0.9f);

    const bridge::params::FloatParam* moving[] = {&amt, &params->fx.chorus.rate, &params->fx.delay.mix};
    FxFrameBlock block = fx_frame_block(*params, 120.0f);
    build_fx_frame(*params, midi, mod, 120.0f, block);  // takes the new targets
    std::int32_t left[3];
    for (int k = 0; k < 3; ++k) {
        left[k] = moving[k]->smoother().steps_left;
        ASSERT_GT(left[k], 100) << k;
    }
    const float eq_before = params->fx.eq.mix.smoother().current;
    for (int i = 1; i <= 100; ++i) {
        const auto f = build_fx_frame(*params, midi, mod, 120.0f, block);
        EXPECT_FLOAT_EQ(f.chorus_rate, 2.0f);
        EXPECT_EQ(f.delay_mix, params->fx.delay.mix.smoother().current);
        if (i % 40 == 0) block = fx_frame_block(*params, 120.0f);  // a new block goes on stepping
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(moving[k]->smoother().steps_left, left[k] - 100) << k;
    EXPECT_EQ(params->fx.eq.mix.smoother().current, eq_before);
}

// Every float destination moves its own field, once, by `modulated_plain_value` of the two
// slots' summed offset.
TEST_F(FrameFixture, FloatDestinationsAreModulatedPlainValues) {
    using F = kestrune::effects::FxFrame;
    constexpr float F::*kFields[] = {
        &F::filter_cutoff, &F::filter_res,       &F::filter_mix,   &F::dist_drive, &F::dist_tone,
        &F::dist_mix,      &F::chorus_rate,      &F::chorus_depth, &F::chorus_mix, &F::flanger_rate,
        &F::flanger_depth, &F::flanger_feedback, &F::flanger_mix,  &F::delay_time, &F::delay_feedback,
        &F::delay_mix,     &F::reverb_size,      &F::reverb_damp,  &F::reverb_mix, &F::eq_low_gain,
        &F::eq_mid_freq,   &F::eq_mid_gain,      &F::eq_high_gain,
    };
    static_assert(std::size(kFields) == kestrune::params::kFloatDestinationCount);
    midi.mod_wheel = 1.0f;
    for (std::uint8_t index = 0; index < kestrune::params::kFloatDestinationCount; ++index) {
        const auto dst = static_cast<ModDestination>(index + kestrune::params::kFirstFloatDestination);
        set_slot(0, ModSource::ModWheel, dst, 0.0f);
        set_slot(1, ModSource::ModWheel, dst, 0.0f);
        const F before = frame();
        set_slot(0, ModSource::ModWheel, dst, 0.3f);
        set_slot(1, ModSource::ModWheel, dst, -0.05f);
        const F after = frame();
        const float sum = mod.mod_dest_sums[static_cast<std::size_t>(dst)];
        EXPECT_EQ(sum, 0.3f + -0.05f);
        F expected = before;
        expected.*kFields[index] =
            kestrune::params::modulated_plain_value(params->fx, index, before.*kFields[index], sum);
        EXPECT_TRUE(same_frame(after, expected)) << static_cast<int>(index);
    }
}

// A block's kept frame comes back after a sample of another block only with the sums and the
// shown speed of that frame.
TEST_F(FrameFixture, KeptFrameIsDroppedAfterAnotherBlocksSample) {
    for (auto& e : params->list_parameters()) e.param.param->set_sample_rate(48000.0f);
    set_slot(0, ModSource::ModWheel, ModDestination::FxReverbMix, 0.2f);
    midi.mod_wheel = 1.0f;
    const auto sum = [&] { return mod.mod_dest_sums[static_cast<int>(ModDestination::FxReverbMix)]; };
    const FxFrameBlock steady = fx_frame_block(*params, 120.0f);
    const auto first = build_fx_frame(*params, midi, mod, 120.0f, steady);
    ASSERT_EQ(sum(), 0.2f);
    params->mod_matrix.slots[0].amt.set_plain(0.4f);  // moves in the next block
    const FxFrameBlock moving = fx_frame_block(*params, 120.0f);
    build_fx_frame(*params, midi, mod, 120.0f, moving);
    ASSERT_NE(sum(), 0.2f);
    // The steady block's amount stays what it fixed.
    const auto again = build_fx_frame(*params, midi, mod, 120.0f, steady);
    EXPECT_TRUE(same_frame(first, again));
    EXPECT_EQ(sum(), 0.2f);
}
