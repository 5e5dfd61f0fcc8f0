// What a careful CLAP host meets: modulation of the effect switches and of amounts past
// float's range, the "Init" sound arriving as exact defaults, and state saved and loaded while
// the audio thread plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "hosts/clap_fixture.hpp"
#include "src/presets/preset_loading.hpp"

namespace {

using namespace quorle::test;
using namespace quorle::clap;
using bridge::core::param_hash;

constexpr std::uint32_t kFidelityBlock = 512;

ClapEvents chord() { return ClapEvents().note_on(0, 48, 0.8).note_on(0, 60, 0.8).note_on(0, 67, 0.8); }

class ClapHostFidelityTest : public ClapLibraryTest {
protected:
    std::unique_ptr<ClapInstance> running() {
        auto p = ClapInstance::create(lib());
        EXPECT_NE(p, nullptr);
        if (!p) return p;
        EXPECT_TRUE(p->activate(48000.0, 1, kFidelityBlock));
        EXPECT_TRUE(p->start_processing());
        return p;
    }
    // The left channel of a held chord over a few blocks, the first block carrying `events`
    // after the notes.
    static std::vector<float> render(ClapInstance& p, const ClapEvents& events, int blocks = 8) {
        ClapEvents first = chord();
        for (const auto& e : events.events()) first.add(e);
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            const auto block = p.process(kFidelityBlock, b == 0 ? first : ClapEvents());
            out.insert(out.end(), block.out[0].begin(), block.out[0].end());
        }
        return out;
    }
};

// An automation point inside a block lands at its own sample while every run around it holds
// still: the block with the point at sample 160 sounds exactly like the same block cut there by
// the host, the change arriving at the start of the second part. Every effect is on, so each
// run's frame, the EQ without a band and the output gain all take the change at that sample.
TEST_F(ClapHostFidelityTest, AutomationInsideABlockLandsAtItsSampleWhileRunsHoldStill) {
    constexpr std::uint32_t kAt = 160;
    struct Case {
        const char* param;
        double value;
    } cases[] = {{"fx_reverb_mix", 0.9}, {"gain", 0.3}, {"fx_eq_mgain", 9.0}, {"fx_chorus_mix", 0.0}, {"pos_2", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        ClapEvents setup = chord();
        for (const char* on :
             {"fx_filter_on", "fx_dist_on", "fx_chorus_on", "fx_flanger_on", "fx_delay_on", "fx_eq_on"}) {
            setup.param_value(0, param_hash(on), 1.0);
        }
        for (const char* mix :
             {"fx_filter_mix", "fx_dist_mix", "fx_chorus_mix", "fx_flanger_mix", "fx_delay_mix", "fx_eq_mix"}) {
            setup.param_value(0, param_hash(mix), 0.5);
        }
        auto whole = running();
        auto cut = running();
        auto unchanged = running();  // never gets the point
        ASSERT_TRUE(whole && cut && unchanged);
        // Settled first: the smoothers of the setup have arrived, and the runs hold still.
        for (int b = 0; b < 12; ++b) {
            const auto a = whole->process(kFidelityBlock, b == 0 ? setup : ClapEvents());
            const auto z = cut->process(kFidelityBlock, b == 0 ? setup : ClapEvents());
            unchanged->process(kFidelityBlock, b == 0 ? setup : ClapEvents());
            ASSERT_EQ(a.out[0], z.out[0]) << "block " << b << " before the point";
        }
        const auto one = whole->process(kFidelityBlock, ClapEvents().param_value(kAt, param_hash(c.param), c.value));
        const auto head = cut->process(kAt);
        const auto tail = cut->process(kFidelityBlock - kAt, ClapEvents().param_value(0, param_hash(c.param), c.value));
        std::vector<float> expected(head.out[0]);
        expected.insert(expected.end(), tail.out[0].begin(), tail.out[0].end());
        ASSERT_EQ(one.out[0].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(one.out[0][i], expected[i]) << "first difference at sample " << i;
        }
        // The change is heard from its sample on, not before.
        const auto without = unchanged->process(kFidelityBlock);
        const auto after_one = whole->process(kFidelityBlock);
        const auto after_cut = cut->process(kFidelityBlock);
        EXPECT_EQ(after_one.out[0], after_cut.out[0]);
        EXPECT_TRUE(std::equal(without.out[0].begin(), without.out[0].begin() + kAt, one.out[0].begin()));
        const auto later = unchanged->process(kFidelityBlock);
        EXPECT_TRUE(!std::equal(without.out[0].begin() + kAt, without.out[0].end(), one.out[0].begin() + kAt) ||
                    later.out[0] != after_one.out[0])
            << "the change was never heard";
    }
}

// A dense run of automation: of the changes to one parameter that come before a part of the
// block is rendered (here all within the first 32 samples, which the block never splits), only
// the last is heard, for values and modulation alike: the block sounds exactly like one that
// carries only that change, at its start. Each pair is checked over three blocks, the smoothers
// gliding.
TEST_F(ClapHostFidelityTest, OfAParametersChangesBeforeARenderOnlyTheLastCounts) {
    const auto gain = param_hash("gain");
    const auto mix = param_hash("fx_reverb_mix");
    const struct {
        const char* name;
        ClapEvents dense;
        ClapEvents last;
    } cases[] = {
        {"values", ClapEvents().param_value(0, gain, 0.2).param_value(5, gain, 0.7).param_value(20, gain, 0.4),
         ClapEvents().param_value(0, gain, 0.4)},
        {"modulation", ClapEvents().param_mod(0, mix, 0.3).param_mod(8, mix, -0.05).param_mod(9, mix, 0.6),
         ClapEvents().param_mod(0, mix, 0.6)},
        {"values and modulation of two parameters",
         ClapEvents()
             .param_value(0, gain, 0.9)
             .param_mod(1, mix, 0.5)
             .param_value(2, mix, 0.2)
             .param_value(30, gain, 0.6)
             .param_mod(31, mix, -0.1),
         ClapEvents().param_value(0, gain, 0.6).param_value(0, mix, 0.2).param_mod(0, mix, -0.1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dense = running();
        auto last = running();
        ASSERT_TRUE(dense && last);
        EXPECT_EQ(render(*dense, c.dense, 3), render(*last, c.last, 3));
    }
}

// A host's modulation of an effect's On switch does what the same change as a value does: the
// switch is on while value + offset is at least 0.5, so +1 turns an off effect on and -1 turns
// an on effect off.
TEST_F(ClapHostFidelityTest, ModulatingAnEffectSwitchActsLikeItsValue) {
    const struct {
        const char* id;
        bool on_by_default;
        std::vector<const char*> setup;  // settings that make the effect heard (at their top)
    } cases[] = {
        {"fx_filter_on", false, {"fx_filter_mix"}},        {"fx_dist_on", false, {}},
        {"fx_chorus_on", false, {"fx_chorus_mix"}},        {"fx_flanger_on", false, {"fx_flanger_mix"}},
        {"fx_delay_on", false, {"fx_delay_mix"}},          {"fx_reverb_on", true, {}},
        {"fx_eq_on", false, {"fx_eq_mix", "fx_eq_mgain"}}, {"fx_rotary_on", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto id = param_hash(c.id);
        auto with_setup = [&](ClapEvents events) {
            for (const char* setting : c.setup) events.param_value(0, param_hash(setting), 1.0);
            return events;
        };
        auto untouched = running();
        auto valued = running();
        auto modulated = running();
        auto nudged = running();
        ASSERT_TRUE(untouched && valued && modulated && nudged);
        ASSERT_EQ(untouched->param_value(id), c.on_by_default ? 1.0 : 0.0);
        const auto reference = render(*untouched, with_setup({}));
        const auto by_value = render(*valued, with_setup(ClapEvents().param_value(0, id, c.on_by_default ? 0.0 : 1.0)));
        const auto by_modulation =
            render(*modulated, with_setup(ClapEvents().param_mod(0, id, c.on_by_default ? -1.0 : 1.0)));
        EXPECT_FALSE(by_value == reference) << "the switch is not heard";
        EXPECT_TRUE(by_modulation == by_value);
        // The value the host sees stays where it was.
        EXPECT_EQ(modulated->param_value(id), c.on_by_default ? 1.0 : 0.0);
        // An offset that stays on the same side of 0.5 changes nothing.
        EXPECT_TRUE(render(*nudged, with_setup(ClapEvents().param_mod(0, id, c.on_by_default ? -0.4 : 0.4))) ==
                    reference);
    }
}

// A modulation amount reaches at most across the parameter's range, however large; one past
// float's range is clamped like a large finite one, and a NaN or infinite one leaves the
// modulation that was there.
TEST_F(ClapHostFidelityTest, HugeModulationAmountsClampAndNonFiniteOnesAreIgnored) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* id;
        double amount;      // sent after an amount of `before`
        double equivalent;  // the amount it must act as
        double before;
    } cases[] = {
        {"gain", -1e300, -1.0, -0.3},
        {"gain", 1e300, 1.0, -0.3},
        {"gain", -1e30, -1.0, 0.0},
        {"gain", -1e39, -1.0, 0.0},
        {"gain", NAN, -0.3, -0.3},
        {"gain", -inf, -0.3, -0.3},
        {"pos_1", -1e300, -8.0, 0.0},
        {"pos_1", 1e300, 8.0, -8.0},
        {"pos_1", NAN, -3.0, -3.0},
        {"fx_reverb_size", 1e300, 1.0, 0.0},
        {"fx_reverb_size", -1e300, -1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.amount));
        const auto id = param_hash(c.id);
        auto tested = running();
        auto expected = running();
        ASSERT_TRUE(tested && expected);
        EXPECT_TRUE(render(*tested, ClapEvents().param_mod(0, id, c.before).param_mod(0, id, c.amount)) ==
                    render(*expected, ClapEvents().param_mod(0, id, c.equivalent)));
    }
}

// Loading "Init" sets every parameter to exactly its default, however far the parameters were
// from it: the editor's edits go out as normalized values, and a host that sends them back (as
// automation or a VST3 host's echo) must land on the defaults bit for bit. The saved states
// are compared as text, which holds every float's exact value.
TEST_F(ClapHostFidelityTest, InitSoundIsExactlyTheDefaults) {
    quorle::params::QuorleParams params;
    const auto edits = quorle::presets::preset_edits(
        kestrune::presets::factory_preset(kestrune::presets::FactoryPreset::Init), params, 0);
    const bridge::core::ParamMap map(params.list_parameters());

    auto fresh = ClapInstance::create(lib());
    auto loaded = ClapInstance::create(lib());
    ASSERT_TRUE(fresh && loaded);
    // Move every edited parameter to its far end first, then load the sound.
    ClapEvents away, init;
    for (const auto& e : edits) {
        const auto index = map.index_of_param(e.param.param);
        ASSERT_GE(index, 0) << e.param.param->name();
        const auto id = map.hash_at(static_cast<std::size_t>(index));
        const auto info = loaded->param(id);
        ASSERT_TRUE(info) << e.param.param->name();
        const double steps = e.param.param->step_count();
        away.param_value(0, id, e.normalized < 0.5f ? info->max : info->min);
        init.param_value(0, id, steps > 0 ? std::round(e.normalized * steps) : e.normalized);
    }
    loaded->flush(away);
    ASSERT_NE(loaded->save_state(), fresh->save_state());
    loaded->flush(init);
    const auto expected = clap_state_payload(*fresh->save_state());
    const auto got = clap_state_payload(*loaded->save_state());
    ASSERT_TRUE(expected && got);
    EXPECT_EQ(*got, *expected);
}

// The host saves and loads state on its main thread while the audio thread plays (that no block
// waits for either is shown by PluginInstanceState, which can hold the main thread inside them).
// The loaded state is another sound, carrying a large block of data the plug-in does not know,
// so that parsing it takes many blocks: it is stored at the start of one block, whole, and the
// sound is bit for bit that of an instance which loaded it between the same two blocks. The
// saves made meanwhile, as a host's autosave makes them, change nothing.
TEST_F(ClapHostFidelityTest, AStateLoadedWhilePlayingSoundsAsIfLoadedBetweenTwoBlocks) {
    constexpr std::uint32_t kFrames = 256;
    constexpr int kBlocksAfter = 50;
    auto source = ClapInstance::create(lib());
    ASSERT_TRUE(source);
    source->flush(ClapEvents()
                      .param_value(0, param_hash("pos_4"), 2.0)
                      .param_value(0, param_hash("click"), 0.25)
                      .param_value(0, param_hash("fx_reverb_mix"), 0.9));
    const auto other = clap_state_payload(*source->save_state());
    ASSERT_TRUE(other);
    // An unknown top-level member of about 4 MB: parsed, then ignored.
    std::string padded = other->substr(0, other->size() - 1) + ",\"padding\":[";
    padded.reserve(padded.size() + 4'000'000);
    while (padded.size() < 4'000'000) padded += "0.125,";
    padded += "0]}";
    const auto padded_bytes = clap_state_bytes(padded);

    // The audio thread renders blocks until the main thread is done, and a few more.
    auto busy = running();
    ASSERT_TRUE(busy);
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::vector<std::vector<float>> busy_out;
    busy_out.reserve(1 << 16);
    std::thread audio([&] {
        int stop_at = std::numeric_limits<int>::max();
        for (int b = 0; b < stop_at && b < (1 << 16); ++b) {
            busy_out.push_back(busy->process(kFrames, b == 0 ? chord() : ClapEvents()).out[0]);
            rendered = b + 1;
            if (done.load() && stop_at == std::numeric_limits<int>::max()) stop_at = b + kBlocksAfter;
        }
    });
    while (rendered.load() < kBlocksAfter) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(busy->save_state());
    EXPECT_TRUE(busy->load_state(padded_bytes));
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(busy->save_state());
    done = true;
    audio.join();

    // The first block that sounds otherwise than without the load is where it was stored.
    auto alone = running();
    ASSERT_TRUE(alone);
    std::size_t stored_at = 0;
    for (; stored_at < busy_out.size(); ++stored_at) {
        if (alone->process(kFrames, stored_at == 0 ? chord() : ClapEvents()).out[0] != busy_out[stored_at]) break;
    }
    ASSERT_LT(stored_at, busy_out.size()) << "the loaded sound was never heard";
    auto between = running();
    ASSERT_TRUE(between);
    for (std::size_t b = 0; b < busy_out.size(); ++b) {
        if (b == stored_at) {
            ASSERT_TRUE(between->load_state(padded_bytes));
        }
        ASSERT_EQ(between->process(kFrames, b == 0 ? chord() : ClapEvents()).out[0], busy_out[b]) << "block " << b;
    }
}

// Loaded while the plug-in is active, a state is stored by the next block; until then it is what
// the host reads back, and what it saves.
TEST_F(ClapHostFidelityTest, AStateLoadedBetweenBlocksIsWhatTheHostReadsBack) {
    auto source = ClapInstance::create(lib());
    ASSERT_TRUE(source);
    source->flush(ClapEvents().param_value(0, param_hash("pos_4"), 2.0).param_value(0, param_hash("click"), 0.25));
    const auto other = source->save_state();
    ASSERT_TRUE(other);
    auto p = running();
    ASSERT_TRUE(p);
    (void)p->process(kFidelityBlock, chord());
    ASSERT_TRUE(p->load_state(*other));
    for (int blocks = 0; blocks < 2; ++blocks) {
        SCOPED_TRACE(blocks == 0 ? "before the next block" : "after it");
        EXPECT_EQ(p->param_value(param_hash("pos_4")), std::optional<double>(2.0));
        EXPECT_EQ(p->param_value(param_hash("click")), std::optional<double>(0.25));
        EXPECT_EQ(clap_state_payload(*p->save_state()), clap_state_payload(*other));
        (void)p->process(kFidelityBlock);
    }
}

}  // namespace
