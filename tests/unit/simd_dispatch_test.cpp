// The engine's run-time choice between its baseline and AVX2 routines: which path a process
// takes, and that both paths render every factory sound and the all-effects scene to the same
// bits through the plug-in's process loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kestrune/src/presets/factory_preset.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"
#include "src/presets/preset_loading.hpp"
#include "src/quorle_plugin.hpp"

namespace {

using kestrune::synthesis::quorle::simd_choose;
using kestrune::synthesis::quorle::simd_cpu_has_avx2;
using kestrune::synthesis::quorle::simd_load_path;
using kestrune::synthesis::quorle::simd_path;
using kestrune::synthesis::quorle::simd_use;
using kestrune::synthesis::quorle::SimdPath;

// The environment value and the processor flag are both passed in as arguments, so every row runs
// on any machine, including one without AVX2.
TEST(SimdDispatch, ChoiceFollowsTheProcessorAndTheEnvironment) {
    struct Case {
        const char* env;
        bool cpu_avx2;
        SimdPath expected;
    };
    // On a processor with AVX2 only the exact text "baseline" turns it off: "Baseline ", with its
    // capital and trailing space, still gives Avx2.
    const Case cases[] = {
        {nullptr, true, SimdPath::Avx2},
        {nullptr, false, SimdPath::Baseline},
        {"baseline", true, SimdPath::Baseline},
        {"baseline", false, SimdPath::Baseline},
        // Asking for AVX2 never gets it on a processor without it.
        {"avx2", false, SimdPath::Baseline},
        {"avx2", true, SimdPath::Avx2},
        {"", true, SimdPath::Avx2},
        {"Baseline ", true, SimdPath::Avx2},
    };
    for (const Case& c : cases) {
        // A null env has to be swapped for "(unset)" here, because streaming a null char pointer
        // is undefined behaviour.
        EXPECT_EQ(simd_choose(c.env, c.cpu_avx2), c.expected) << (c.env ? c.env : "(unset)") << " avx2 " << c.cpu_avx2;
    }
}

// Under Wine as on Linux: a processor with AVX2 runs the AVX2 routines unless QUORLE_SIMD says
// otherwise.
TEST(SimdDispatch, ProcessStartsOnTheFastestPathTheProcessorRuns) {
    EXPECT_EQ(simd_load_path(), simd_choose(std::getenv("QUORLE_SIMD"), simd_cpu_has_avx2()));
    const char* env = std::getenv("QUORLE_SIMD");
    // This check spells the rule out without simd_choose, so a mistake inside simd_choose cannot
    // cancel itself out as it could in the comparison above. The null test must come first, since
    // strcmp may not be given null.
    if (simd_cpu_has_avx2() && !(env && std::strcmp(env, "baseline") == 0)) {
        EXPECT_EQ(simd_load_path(), SimdPath::Avx2);
    }
}

TEST(SimdDispatch, AvxTwoIsRefusedWhereTheProcessorLacksIt) {
    // The path is shared by the whole process, so it is saved here and put back at the end for the
    // tests that run after this one.
    const SimdPath before = simd_path();
    EXPECT_EQ(simd_use(SimdPath::Baseline), SimdPath::Baseline);
    EXPECT_EQ(simd_path(), SimdPath::Baseline);
    // simd_use returns the path actually in force, not the one requested, so a refused request
    // reads as Baseline.
    EXPECT_EQ(simd_use(SimdPath::Avx2), simd_cpu_has_avx2() ? SimdPath::Avx2 : SimdPath::Baseline);
    simd_use(before);
}

struct ProbeContext final : bridge::core::ProcessContext {
    std::optional<double> tempo() const noexcept override { return 120.0; }
    void set_latency(std::uint32_t) noexcept override {}
};

// 24 blocks of 256 frames are 6144 frames, or 128 ms at the 48 kHz used below.
constexpr std::uint32_t kBlock = 256;
constexpr int kSimdDispatchBlocks = 24;

// No note-off is ever sent, so the keys stay down for the whole render.
void press(bridge::core::EventQueue& events, std::int16_t channel, std::initializer_list<int> keys) {
    for (int key : keys) {
        bridge::core::Event e;
        e.kind = bridge::core::EventKind::NoteOn;
        e.key = static_cast<std::int16_t>(key);
        e.channel = channel;
        e.value = 0.8f;
        events.push(e);
    }
}

// One sound on a fresh plug-in: a chord on every channel, then kSimdDispatchBlocks blocks; the samples'
// bit patterns in order.
std::vector<std::uint32_t> render(std::size_t preset, bool all_effects) {
    // A new plug-in for each call keeps ringing notes and effect tails of one render out of the
    // next, which would make the two paths differ for no fault of theirs.
    quorle::QuorlePlugin plugin;
    auto& params = *plugin.params();
    for (const auto& e : quorle::presets::preset_edits(
             kestrune::presets::factory_preset(static_cast<kestrune::presets::FactoryPreset>(preset)), params,
             static_cast<std::uint8_t>(preset))) {
        e.param.param->set_normalized(e.normalized);
    }
    // This comes after the preset's edits so that the switches win over whatever the preset
    // stored.
    if (all_effects) {
        auto& fx = params.fx;
        for (auto* on : {&fx.filter.on, &fx.dist.on, &fx.chorus.on, &fx.flanger.on, &fx.delay.on, &fx.reverb.on,
                         &fx.eq.on, &fx.rotary.on}) {
            on->set_plain(true);
        }
    }
    // Every parameter is written before this call, so initialize and reset already see the
    // finished sound.
    plugin.host_changed_params();
    plugin.initialize(48000.0f);
    plugin.reset();
    std::vector<float> l(kBlock), r(kBlock);
    float* ch[2] = {l.data(), r.data()};
    bridge::core::AudioOutput out{ch, 2, kBlock};
    bridge::core::EventQueue events;
    ProbeContext ctx;
    for (std::int16_t channel = 0; channel < 3; ++channel)
        press(events, channel, {36, 48, 52, 55, 60, 64, 67, 72, 76, 91});
    std::vector<std::uint32_t> bits;
    bits.reserve(2u * kBlock * kSimdDispatchBlocks);
    for (int b = 0; b < kSimdDispatchBlocks; ++b) {
        plugin.process(out, events, ctx);
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            for (float x : {l[i], r[i]}) {
                std::uint32_t u = 0;
                // Bit patterns are stricter than float comparison: they tell 0.0 from -0.0, and
                // let identical NaNs count as equal.
                std::memcpy(&u, &x, sizeof u);
                bits.push_back(u);
            }
        }
    }
    return bits;
}

TEST(SimdDispatch, BothPathsRenderEverySoundToTheSameBits) {
    // Without AVX2 the request for it falls back to the baseline, and the test would compare that
    // path with itself.
    if (!simd_cpu_has_avx2()) GTEST_SKIP() << "this processor has no AVX2: only the baseline path exists";
    const SimdPath before = simd_path();
    for (std::size_t p = 0; p < kestrune::presets::kFactoryPresetCount; ++p) {
        for (bool all_effects : {false, true}) {
            if (all_effects && p % 8 != 0) continue;  // the full rack on a spread of sounds
            simd_use(SimdPath::Baseline);
            const auto baseline = render(p, all_effects);
            simd_use(SimdPath::Avx2);
            const auto wide = render(p, all_effects);
            bool silent = true;
            // The mask drops the sign bit, so -0.0 also counts as silence. Two silent renders
            // would match without proving anything.
            for (std::uint32_t u : baseline) silent = silent && (u & 0x7fffffffu) == 0;
            EXPECT_FALSE(silent) << kestrune::presets::kFactoryPresets[p].name;
            EXPECT_TRUE(baseline == wide)
                << kestrune::presets::kFactoryPresets[p].name << (all_effects ? " with every effect" : "");
        }
    }
    simd_use(before);
}

}  // namespace
