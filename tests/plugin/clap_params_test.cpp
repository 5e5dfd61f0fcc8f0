// The parameter list as a CLAP host sees it: ids, names, modules, ranges, flags, values and
// the value <-> text conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "bridge/core/param_map.hpp"
#include "bridge/core/plugin.hpp"
#include "hosts/clap_fixture.hpp"

namespace {

using namespace quorle::test;
using namespace quorle::clap;
using bridge::core::param_hash;

class ClapParamsTest : public ClapLibraryTest {
protected:
    void SetUp() override {
        plugin_ = ClapInstance::create(*library_);
        ASSERT_NE(plugin_, nullptr);
    }

    std::unique_ptr<ClapInstance> plugin_;
};

// The plain value behind a CLAP value, read through an in-process copy of the same parameter
// tree: an independent check that the CLAP value space maps onto the parameter's range.
double plain_of_clap_value(const std::string& id, double clap_value) {
    static const auto plugin = bridge::core::create_plugin();
    static const bridge::core::ParamMap map(plugin->param_set().list_parameters());
    const auto& param = *map.entries()[static_cast<std::size_t>(map.index_of_id(id))].param.param;
    const auto steps = param.step_count();
    const double normalized = steps > 0 ? clap_value / steps : clap_value;
    return param.plain_of(static_cast<float>(normalized));
}

TEST_F(ClapParamsTest, ListHas141DistinctIdsInHostOrder) {
    const auto params = plugin_->params();
    ASSERT_EQ(params.size(), 141u);
    std::set<clap_id> ids;
    for (const auto& p : params) {
        ids.insert(p.id);
        EXPECT_LT(p.id, 0x80000000u) << p.name;  // 31-bit ids
        EXPECT_FALSE(p.name.empty());
        EXPECT_LE(p.min, p.default_value) << p.name;
        EXPECT_LE(p.default_value, p.max) << p.name;
        // The current value (a fresh instance holds its defaults) lies in the range too.
        const auto v = plugin_->param_value(p.id);
        ASSERT_TRUE(v) << p.name;
        EXPECT_DOUBLE_EQ(*v, p.default_value) << p.name;
        // Read-only is exactly hidden; a hidden parameter is never offered for automation.
        EXPECT_EQ(p.has(kClapParamIsHidden), p.has(kClapParamIsReadonly)) << p.name;
        if (p.has(kClapParamIsHidden)) {
            EXPECT_FALSE(p.has(kClapParamIsAutomatable)) << p.name;
        }
        // Every automatable parameter is modulatable, and only those; never per note or voice.
        EXPECT_EQ(p.has(kClapParamIsAutomatable), p.has(kClapParamIsModulatable)) << p.name;
        for (std::uint32_t per : {kClapParamIsModulatablePerNoteId, kClapParamIsModulatablePerKey,
                                  kClapParamIsModulatablePerChannel, kClapParamIsModulatablePerPort}) {
            EXPECT_FALSE(p.has(per)) << p.name;
        }
        if (p.has(kClapParamIsEnum)) {
            EXPECT_TRUE(p.has(kClapParamIsStepped)) << p.name;
        }
        if (p.has(kClapParamIsStepped)) {
            EXPECT_EQ(p.min, 0.0) << p.name;
            EXPECT_EQ(p.max, std::round(p.max)) << p.name;
        } else {
            EXPECT_EQ(p.min, 0.0) << p.name;
            EXPECT_EQ(p.max, 1.0) << p.name;
        }
    }
    EXPECT_EQ(ids.size(), 141u);
    EXPECT_EQ(params.front().id, 1167385311u);
    EXPECT_EQ(params.back().id, 1007309924u);

    const auto* ext = plugin_->extension<clap_plugin_params>(kClapExtParams);
    clap_param_info info{};
    EXPECT_FALSE(ext->get_info(plugin_->plugin(), 141, &info));
    double v = 0.0;
    EXPECT_FALSE(ext->get_value(plugin_->plugin(), 0x7fffffffu, &v));
}

TEST_F(ClapParamsTest, SpotChecksOfInfo) {
    constexpr std::uint32_t S = kClapParamIsStepped, E = kClapParamIsEnum, A = kClapParamIsAutomatable,
                            H = kClapParamIsHidden | kClapParamIsReadonly, M = kClapParamIsModulatable;
    struct Row {
        std::size_t position;  // 0-based host order
        const char* id;
        std::uint32_t hash;  // 0: compute from the id
        const char* name;
        const char* module;
        double max;
        std::optional<double> default_value;
        std::uint32_t flags_set;
        std::uint32_t flags_clear;
    };
    const Row rows[] = {
        {0, "preset", 1167385311u, "Preset", "", 54, 0.0, S | E, A | M | H},
        {1, "pos_1", 106854662u, "Upper 16'", "Upper drawbars 1", 8, 8.0, S | A | M, E | H},
        {10, "pedal_1", 0, "Pedal 16'", "Pedal drawbars 1", 8, 8.0, S | A | M, E | H},
        {13, "lower_2", 0, "Lower 5\u2153'", "Lower drawbars 2", 8, 3.0, S | A | M, E | H},
        {21, "perc_on", 0, "Percussion", "", 1, 0.0, S | A | M, E | H},
        {25, "click", 0, "Key Click", "", 1, 0.5, A | M, S | E | H},
        {29, "split", 0, "Split", "", 13, 12.0, S, A | M | E | H},
        {33, "gain", 3165055u, "Gain", "", 1, std::nullopt, A | M, S | H},
        {36, "fx_filter_cutoff", 0, "Filter Cutoff", "Effects/Filter", 1, std::nullopt, A | M, S | H},
        {106, "fx_kind_3", 0, "FX Slot 3", "Effects/FX order 3", 15, 7.0, S | H, A | M | E},
        {114, "fx_x_2", 0, "FX Pad X", "Effects/FX pad 2", 15, 0.0, S | H, A | M | E},
        {128, "mod_src_1", 0, "Mod 1 Src", "Mod matrix/Mod slot 1", 12, std::nullopt, S | E | A | M, H},
        {130, "mod_amt_1", 0, "Mod 1 Amt", "Mod matrix/Mod slot 1", 1, 1.0, A | M, S | H},
        {140, "pedal_hold", 1007309924u, "Pedal Holds Notes", "", 1, 0.0, S | A | M, E | H},
    };
    const auto params = plugin_->params();
    ASSERT_EQ(params.size(), 141u);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        const auto& p = params[r.position];
        EXPECT_EQ(p.id, r.hash ? r.hash : param_hash(r.id));
        EXPECT_EQ(p.id, param_hash(r.id));
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.module, r.module);
        EXPECT_EQ(p.min, 0.0);
        EXPECT_EQ(p.max, r.max);
        if (r.default_value) {
            EXPECT_NEAR(p.default_value, *r.default_value, 1e-6);
        }
        EXPECT_EQ(p.flags & r.flags_set, r.flags_set);
        EXPECT_EQ(p.flags & r.flags_clear, 0u);
    }
}

TEST_F(ClapParamsTest, ValueToText) {
    struct Row {
        const char* id;
        double plain;  // for stepped parameters the CLAP value is plain - min
        const char* text;
    };
    // Continuous values are given through their text, so rows stay independent of skews.
    const Row stepped[] = {
        {"split", 12, "C3"},  {"split", 0, "C2"},     {"split", 13, "C#3"},      {"lsplit", 0, "Off"},
        {"lsplit", 1, "C#2"}, {"lower_ch", 0, "Off"}, {"lower_ch", 16, "Ch 16"}, {"preset", 0, "Init"},
    };
    for (const auto& r : stepped) {
        SCOPED_TRACE(std::string(r.id) + " " + r.text);
        EXPECT_EQ(plugin_->value_to_text(param_hash(r.id), r.plain), r.text);
    }

    const auto gain = param_hash("gain");
    EXPECT_EQ(plugin_->value_to_text(gain, plugin_->param(gain)->default_value), "0.00 dB");
    EXPECT_EQ(plugin_->value_to_text(gain, 0.0), "-60.00 dB");
    const auto click = param_hash("click");
    EXPECT_EQ(plugin_->value_to_text(click, 0.5), "0.50");
    const auto cutoff = param_hash("fx_filter_cutoff");
    EXPECT_EQ(plugin_->value_to_text(cutoff, plugin_->param(cutoff)->default_value), "2.0 kHz");
    EXPECT_EQ(plugin_->value_to_text(cutoff, 0.0), "20 Hz");
    EXPECT_EQ(plugin_->value_to_text(param_hash("fx_reverb_pre"), 1.0), "250 ms");

    // Out-of-range and non-finite values: clamped, or refused, never garbage.
    EXPECT_EQ(plugin_->value_to_text(cutoff, 7.0), "20.0 kHz");
    EXPECT_FALSE(plugin_->value_to_text(cutoff, NAN));
    EXPECT_FALSE(plugin_->value_to_text(0x7fffffffu, 0.5));
}

TEST_F(ClapParamsTest, TextToValue) {
    struct Row {
        const char* id;
        const char* text;
        double plain;
    };
    const Row rows[] = {
        {"fx_filter_cutoff", "2k", 2000.0},
        {"fx_filter_cutoff", "2 kHz", 2000.0},
        {"fx_filter_cutoff", "2 KHZ", 2000.0},
        {"fx_filter_cutoff", "2000", 2000.0},
        {"fx_filter_cutoff", "150 hz", 150.0},
        {"fx_reverb_pre", "12 ms ", 0.012},
        {"fx_reverb_pre", "0", 0.0},
        {"gain", "0", 1.0},
        {"gain", "-60", 0.001},
        {"tuning", "440", 440.0},
        {"click", "0.25", 0.25},
        {"pos_4", "5", 5.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.id) + " '" + r.text + "'");
        const auto v = plugin_->text_to_value(param_hash(r.id), r.text);
        ASSERT_TRUE(v);
        const auto info = plugin_->param(param_hash(r.id));
        EXPECT_GE(*v, info->min);
        EXPECT_LE(*v, info->max);
        EXPECT_NEAR(plain_of_clap_value(r.id, *v), r.plain, std::max(1e-4, std::fabs(r.plain) * 1e-3));
    }
    // The text of a parsed value reads back as what was meant.
    EXPECT_EQ(plugin_->value_to_text(param_hash("fx_filter_cutoff"),
                                     *plugin_->text_to_value(param_hash("fx_filter_cutoff"), "2 kHz")),
              "2.0 kHz");
    EXPECT_EQ(plugin_->value_to_text(param_hash("fx_reverb_pre"),
                                     *plugin_->text_to_value(param_hash("fx_reverb_pre"), "12 ms")),
              "12 ms");

    const std::pair<const char*, const char*> refused[] = {
        {"fx_filter_cutoff", "banana"},
        {"fx_filter_cutoff", ""},
        {"fx_reverb_pre", "ms"},
        {"gain", "loud"},
        {"click", "nan"},
        {"tuning", "inf"},
    };
    for (const auto& [id, text] : refused) {
        EXPECT_FALSE(plugin_->text_to_value(param_hash(id), text)) << id << " '" << text << "'";
    }
    EXPECT_FALSE(plugin_->text_to_value(0x7fffffffu, "1"));
}

// Host parameter changes arrive through process and flush, in the CLAP value space.
TEST_F(ClapParamsTest, ParamValueEventsSetValues) {
    const auto pos4 = param_hash("pos_4"), click = param_hash("click"), split = param_hash("split"),
               perc = param_hash("perc_on");
    plugin_->flush(ClapEvents().param_value(0, pos4, 5.0).param_value(0, click, 0.25));
    EXPECT_EQ(plugin_->param_value(pos4), 5.0);
    EXPECT_DOUBLE_EQ(*plugin_->param_value(click), 0.25);

    ASSERT_TRUE(plugin_->activate());
    ASSERT_TRUE(plugin_->start_processing());
    plugin_->process(64, ClapEvents()
                             .param_value(0, split, 3.4)  // rounds to the nearest step
                             .param_value(10, perc, 1.0)
                             .param_value(20, pos4, 99.0)  // clamped
                             .param_value(30, click, -3.0));
    EXPECT_EQ(plugin_->param_value(split), 3.0);
    EXPECT_EQ(plugin_->value_to_text(split, *plugin_->param_value(split)), "D#2");
    EXPECT_EQ(plugin_->param_value(perc), 1.0);
    EXPECT_EQ(plugin_->param_value(pos4), 8.0);
    EXPECT_EQ(plugin_->param_value(click), 0.0);
    EXPECT_NEAR(plain_of_clap_value("split", *plugin_->param_value(split)), 39.0, 1e-9);
}

// Host modulation: an offset moves the sound but not the value the host, the saved state or the
// editor reads; offsets clear on reset. Two instances get the same blocks, one of them with
// the modulation events, so every difference in the sound is the modulation's.
TEST_F(ClapParamsTest, ModulationMovesTheSoundAndNotTheValue) {
    struct Case {
        const char* id;
        double amount;  // CLAP value units
    };
    const Case cases[] = {
        {"pos_1", -8.0},  // the upper 16' drawbar, 8 by default, down to 0
        {"gain", -1.0},   // float: to the bottom of its range
    };
    auto chord = [] { return ClapEvents().note_on(0, 48, 0.8).note_on(0, 60, 0.8).note_on(0, 64, 0.8); };
    // Energy of the left channel over a few blocks of the held chord.
    auto energy = [](ClapInstance& p) {
        double e = 0.0;
        for (int b = 0; b < 4; ++b) {
            const auto block = p.process(512);
            for (float x : block.out[0]) e += static_cast<double>(x) * x;
        }
        return e;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto id = param_hash(c.id);
        auto modulated = ClapInstance::create(lib());
        auto reference = ClapInstance::create(lib());
        ASSERT_TRUE(modulated && reference);
        const auto state_before = modulated->save_state();
        const double value_before = *modulated->param_value(id);
        for (auto* p : {modulated.get(), reference.get()}) {
            ASSERT_TRUE(p->activate(48000.0, 1, 512));
            ASSERT_TRUE(p->start_processing());
        }
        reference->process(512, chord());
        modulated->process(512, chord().param_mod(0, id, c.amount));
        for (int b = 0; b < 4; ++b) {  // past the 10 ms drawbar and gain glides
            modulated->process(512);
            reference->process(512);
        }
        EXPECT_LT(energy(*modulated), 0.8 * energy(*reference));

        EXPECT_EQ(*modulated->param_value(id), value_before);
        EXPECT_EQ(modulated->save_state(), state_before);

        // Reset clears the offset: both instances sound alike again.
        modulated->reset();
        reference->reset();
        modulated->process(512, chord());
        reference->process(512, chord());
        for (int b = 0; b < 4; ++b) {
            modulated->process(512);
            reference->process(512);
        }
        EXPECT_NEAR(energy(*modulated) / energy(*reference), 1.0, 0.01);
    }
}

// Modulation arrives through flush too; events the organ must not take change nothing: an
// offset for a single note or key, for a parameter hosts may not modulate, or not finite.
TEST_F(ClapParamsTest, ModulationEventsThatDoNotApplyAreIgnored) {
    auto make_mod = [](clap_id id, double amount, std::int32_t note_id, std::int16_t key) {
        ClapAnyEvent e = ClapEvents().param_mod(0, id, amount).events().front();
        e.param_mod.note_id = note_id;
        e.param_mod.key = key;
        return e;
    };
    auto render = [](ClapInstance& p) {
        EXPECT_TRUE(p.activate(48000.0, 1, 512));
        EXPECT_TRUE(p.start_processing());
        p.process(512, ClapEvents().note_on(0, 60, 0.8).note_on(0, 67, 0.8));
        std::vector<float> out;
        for (int b = 0; b < 4; ++b) {
            const auto block = p.process(512);
            out.insert(out.end(), block.out[0].begin(), block.out[0].end());
        }
        return out;
    };
    auto reference = ClapInstance::create(lib());
    ASSERT_NE(reference, nullptr);
    const auto expected = render(*reference);

    auto ignored = ClapInstance::create(lib());
    ASSERT_NE(ignored, nullptr);
    ignored->flush(ClapEvents()
                       .add(make_mod(param_hash("gain"), -1.0, 7, -1))    // one note
                       .add(make_mod(param_hash("pos_2"), -8.0, -1, 60))  // one key
                       .param_mod(0, param_hash("split"), 5.0)            // not automatable
                       .param_mod(0, param_hash("fx_kind_1"), 3.0)        // hidden
                       .param_mod(0, param_hash("gain"), NAN)
                       .param_mod(0, 0x7fffffffu, 1.0));  // unknown
    EXPECT_EQ(render(*ignored), expected);

    // The same offset sent in flush (no note, no key) does apply.
    auto flushed = ClapInstance::create(lib());
    ASSERT_NE(flushed, nullptr);
    flushed->flush(ClapEvents().param_mod(0, param_hash("gain"), -1.0));
    EXPECT_NE(render(*flushed), expected);
}

// A value or modulation event inside a block takes effect at its own sample: the samples
// before it are those of an instance without the event, the ones after it are not.
TEST_F(ClapParamsTest, ParameterEventsTakeEffectAtTheirSample) {
    const auto gain = param_hash("gain");
    const struct {
        const char* name;
        ClapEvents events;
    } cases[] = {
        {"value", ClapEvents().param_value(256, gain, 0.0)},
        {"modulation", ClapEvents().param_mod(256, gain, -1.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = ClapInstance::create(lib());
        auto reference = ClapInstance::create(lib());
        ASSERT_TRUE(changed && reference);
        for (auto* p : {changed.get(), reference.get()}) {
            ASSERT_TRUE(p->activate(48000.0, 1, 512));
            ASSERT_TRUE(p->start_processing());
            p->process(512, ClapEvents().note_on(0, 48, 0.8).note_on(0, 60, 0.8));
            for (int b = 0; b < 4; ++b) p->process(512);
        }
        const auto a = changed->process(512, c.events);
        const auto b = reference->process(512);
        float before = 0.0f, after = 0.0f;
        for (std::size_t i = 0; i < 512; ++i) {
            const float d = std::fabs(a.out[0][i] - b.out[0][i]);
            (i < 256 ? before : after) = std::max(i < 256 ? before : after, d);
        }
        EXPECT_EQ(before, 0.0f);
        EXPECT_GT(after, 1e-3f);
    }
}

}  // namespace
