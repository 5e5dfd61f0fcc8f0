// The per-sample effect frame: the default modulation patch, slot rules and tempo sync.
#include <gtest/gtest.h>

#include <cmath>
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
};

}  // namespace

TEST_F(FrameFixture, DefaultPatchSwitchesRotarySpeed) {
    struct Case { float wheel; bool latch; int setting; int shown; } cases[] = {
        {0.0f, false, 1, 1}, {0.5f, false, 1, 2}, {1.0f, true, 1, 1}, {0.0f, true, 2, 1},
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
