// Loading a sound: the order, count and values of the edits, the gestures they become, and
// copy / paste through the clipboard services.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrune/src/params/fx_order.hpp"
#include "kestrune/src/presets/preset_text.hpp"
#include "src/params/quorle_params.hpp"
#include "src/presets/preset_clipboard.hpp"
#include "src/presets/preset_loading.hpp"

namespace {

using bridge::params::Param;
using bridge::params::ParamKind;
using bridge::params::ParamRef;
using kestrune::params::ParamEdit;
using kestrune::presets::factory_preset;
using kestrune::presets::FactoryPreset;
using kestrune::presets::kNoFactoryPreset;
using kestrune::presets::PresetSettings;
using kestrune::presets::TextResult;
using quorle::params::QuorleParams;
using namespace quorle::presets;

// Records every call; optionally stores the value the way the host bridge does.
class RecordingContext final : public bridge::core::GuiContext {
public:
    // One recorded call. Tests rely on the position in the list as well as the content, because a
    // gesture is three consecutive entries.
    struct Call {
        char op;  // 'b' begin, 's' set, 'e' end
        // Not owned; it is compared by address to identify the parameter, so the QuorleParams
        // object must outlive its use.
        Param* param;
        // Meaningful for 's' entries; begin and end store 0 as a filler.
        float value;
    };
    // By default calls are recorded without changing a parameter. Passing true is needed when a
    // test reads the parameters afterwards.
    explicit RecordingContext(bool apply = false) : apply_(apply) {}
    void begin_set_parameter(ParamRef p) override { calls.push_back({'b', p.param, 0.0f}); }
    void set_parameter_normalized(ParamRef p, float v) override {
        calls.push_back({'s', p.param, v});
        if (apply_) p.param->set_normalized(v);
    }
    void end_set_parameter(ParamRef p) override { calls.push_back({'e', p.param, 0.0f}); }
    std::vector<Call> calls;

private:
    bool apply_;
};

// Plays a whole sound into params. The edit list is complete before the first edit is applied, so
// it is computed from the state before loading. Passing kNoFactoryPreset as index behaves like a
// paste and leaves the "Preset" parameter alone.
void load(QuorleParams& params, const PresetSettings& s, std::uint8_t index) {
    RecordingContext ctx(true);
    apply_param_edits(ctx, preset_edits(s, params, index));
}

TEST(PresetEdits, OrderAndCount) {
    QuorleParams params;
    const PresetSettings s = factory_preset(FactoryPreset::Jazz);
    // The index is handed over separately from the record and becomes the value of the final
    // "Preset" edit.
    const auto factory = preset_edits(s, params, 2);
    const auto pasted = preset_edits(s, params, kNoFactoryPreset);
    ASSERT_EQ(factory.size(), kFactoryPresetEditCount);
    // The literal pins the constant itself, so adding or dropping an edit needs a deliberate
    // change here.
    ASSERT_EQ(factory.size(), 107u);
    ASSERT_EQ(pasted.size(), 106u);
    // This form of std::equal reads as many elements from the second range as the first has, which
    // the size checks above make valid. It shows that a paste is the factory list without its last
    // edit.
    EXPECT_TRUE(std::equal(pasted.begin(), pasted.end(), factory.begin()));

    // Expected parameters by address for the first 29 edits: upper 0 to 8, lower 9 to 17, pedal 18
    // and 19, percussion 20 to 23, click 24, vintage 25, keycomp 26, gain 27, and drive 28 as the
    // start of the effects. Other tests here index edits by these positions.
    std::vector<const Param*> expected;
    for (auto& d : params.upper_drawbars) expected.push_back(&d.pos);
    for (auto& d : params.lower_drawbars) expected.push_back(&d.lower);
    for (auto& d : params.pedal_drawbars) expected.push_back(&d.pedal);
    // The explicit element type lets parameters of different classes share one list as base
    // pointers.
    for (const Param* p : std::initializer_list<const Param*>{&params.perc_on, &params.perc_third, &params.perc_soft,
                                                              &params.perc_fast, &params.click, &params.vintage,
                                                              &params.keycomp, &params.gain, &params.fx.dist.drive}) {
        expected.push_back(p);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(factory[i].param.param, expected[i]) << i;
    EXPECT_EQ(factory[105].param.param, &params.fx.reverb.pre);  // the effect part ends with the pre-delay
    EXPECT_EQ(factory.back().param.param, &params.preset);       // the "Preset" edit comes last
    EXPECT_EQ(factory.back().param.kind, ParamKind::Enum);
    // With 55 sounds the last index is 54, so index 2 normalizes to 2/54, about 0.037.
    EXPECT_FLOAT_EQ(factory.back().normalized, 2.0f / 54.0f);
    for (const ParamEdit& e : factory) {
        EXPECT_GE(e.normalized, 0.0f);
        EXPECT_LE(e.normalized, 1.0f);
    }
}

TEST(PresetEdits, ValuesOfSampleSounds) {
    QuorleParams params;
    {
        const auto e = preset_edits(factory_preset(FactoryPreset::Jazz), params, 2);
        // Upper 838000000, lower 008800000, pedal 80, percussion 1101, click 0.35.
        EXPECT_EQ(e[0].normalized, 1.0f);
        // Position 3 out of 8 is 0.375, which a float represents exactly, so no tolerance is
        // needed.
        EXPECT_EQ(e[1].normalized, 3.0f / 8.0f);
        EXPECT_EQ(e[3].normalized, 0.0f);
        // Lower drawbars start at index 9, so this is the third digit of the lower registration,
        // an 8.
        EXPECT_EQ(e[9 + 2].normalized, 1.0f);
        EXPECT_EQ(e[18].normalized, 1.0f);
        EXPECT_EQ(e[19].normalized, 0.0f);
        EXPECT_EQ(e[20].normalized, 1.0f);
        EXPECT_EQ(e[21].normalized, 1.0f);
        EXPECT_EQ(e[22].normalized, 0.0f);
        EXPECT_EQ(e[23].normalized, 1.0f);
        // The expected value goes through the parameter's own conversion, so the test does not
        // depend on the shape of its range.
        EXPECT_EQ(e[24].normalized, params.click.normalized_of(0.35));
        // The record holds decibels but the parameter holds linear gain: -4.6 dB is 10^(-0.23),
        // about 0.589, before normalizing.
        EXPECT_EQ(e[27].normalized, params.gain.normalized_of(std::pow(10.0f, -4.6f / 20.0f)));
    }
    {
        const auto e = preset_edits(factory_preset(FactoryPreset::BbdBallad), params, 47);
        // Finds an edit by parameter address, so these checks do not depend on positions within
        // the effect part.
        const auto on = [&](const Param& p) {
            for (const ParamEdit& x : e) {
                if (x.param.param == &p) return x.normalized;
            }
            // Lies outside the 0 to 1 range of edits, so a parameter without an edit fails its
            // comparison instead of passing as 0.
            return -1.0f;
        };
        EXPECT_EQ(on(params.fx.delay.on), 1.0f);
        EXPECT_EQ(on(params.fx.delay.type), 1.0f);   // Bbd, the last of four
        EXPECT_EQ(on(params.fx.reverb.type), 0.5f);  // Hall
        EXPECT_EQ(on(params.fx.dist.on), 0.0f);
        EXPECT_EQ(on(params.fx.rotary.on), 1.0f);
        EXPECT_EQ(on(params.fx.delay.time), params.fx.delay.time.normalized_of(0.45));
    }
}

TEST(PresetEdits, GainFromDecibels) {
    QuorleParams params;
    struct Case {
        float db;
        float linear;
    };
    // The pair -100 and -99.9 brackets the cutoff: at or below -100 dB the gain is exactly zero,
    // while just above it the usual formula still applies and gives about 0.00001. NaN is treated
    // as silence, and 12 dB gives about 3.98.
    const Case cases[] = {
        {0.0f, 1.0f},
        {-100.0f, 0.0f},
        {-150.0f, 0.0f},
        {-99.9f, std::pow(10.0f, -4.995f)},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {12.0f, std::pow(10.0f, 0.6f)},
    };
    for (const Case& c : cases) {
        PresetSettings s = factory_preset(FactoryPreset::Init);
        s.gain_db = c.db;
        const auto e = preset_edits(s, params, kNoFactoryPreset);
        // Guards the fixed index, so that a reordered list is reported as such and not as a wrong
        // gain value.
        EXPECT_EQ(e[27].param.param, &params.gain);
        EXPECT_EQ(e[27].normalized, params.gain.normalized_of(c.linear)) << c.db;
    }
    PresetSettings silent = factory_preset(FactoryPreset::Init);
    silent.gain_db = -100.0f;
    load(params, silent, kNoFactoryPreset);
    // After a real load, silence must land exactly on the lowest value of the gain range.
    EXPECT_EQ(params.gain.value(), params.gain.range().min);
}

TEST(PresetEdits, LoadingInitOnAFreshInstanceChangesNothing) {
    QuorleParams params;
    for (const ParamEdit& e : preset_edits(factory_preset(FactoryPreset::Init), params, 0)) {
        // Nothing is applied in this loop, so each edit is compared with the untouched default.
        // Equality is exact: even a rounding difference would make loading the defaults alter a
        // fresh instance.
        EXPECT_EQ(e.normalized, e.param.param->normalized_value()) << e.param.param->name();
    }
}

TEST(PresetEdits, LoadingResetsOrderSyncAndPredelayButNotSlots) {
    QuorleParams params;
    // Each of these is moved to a chosen value first, so that a reset and a value left alone can
    // be told apart after the load.
    params.fx.slots[0].kind.set_plain(8);
    params.fx.delay.sync.set_plain(4);
    params.fx.reverb.pre.set_plain(0.1f);
    params.tuning.set_plain(430.0f);
    params.mod_matrix.slots[1].dst.set_plain(16);  // Delay Time
    load(params, factory_preset(FactoryPreset::SoulJazz), 10);
    EXPECT_EQ(kestrune::params::read_fx_order(params.fx), kestrune::params::kDefaultFxOrder);
    EXPECT_EQ(params.fx.delay.sync.value(), 0);
    EXPECT_EQ(params.fx.reverb.pre.value(), 0.0f);
    // Tuning and the modulation slot's target get no edit from a sound, so they keep what was set
    // above.
    EXPECT_EQ(params.tuning.value(), 430.0f);
    EXPECT_EQ(params.mod_matrix.slots[1].dst.value(), 16);
    EXPECT_TRUE(params.fx.delay.on.value());  // forced on by the slot aimed at Delay Time
    EXPECT_EQ(params.preset.value(), 10);
    // A paste keeps the "Preset" parameter.
    load(params, factory_preset(FactoryPreset::Jazz), kNoFactoryPreset);
    // Still 10 from the earlier load, although the pasted record is a different factory sound.
    EXPECT_EQ(params.preset.value(), 10);
}

TEST(ApplyParamEdits, OneCompleteGesturePerEdit) {
    QuorleParams params;
    RecordingContext empty;
    // An empty list must produce no calls at all, not even an unfinished gesture.
    apply_param_edits(empty, {});
    EXPECT_TRUE(empty.calls.empty());

    // Three parameter kinds are mixed, and the vintage edit carries 0, to show that the gesture
    // pattern depends on neither kind nor value.
    const std::vector<ParamEdit> edits = {
        {{ParamKind::Float, &params.click}, 0.25f},
        {{ParamKind::Bool, &params.vintage}, 0.0f},
        {{ParamKind::Int, &params.upper_drawbars[0].pos}, 0.5f},
    };
    RecordingContext ctx;
    apply_param_edits(ctx, edits);
    // Three edits times three calls. The assertion stops the test before the indexing below could
    // run past the end.
    ASSERT_EQ(ctx.calls.size(), 9u);
    // Edit i owns calls 3i to 3i+2; edit 1, for example, is begin at 3, set at 4 and end at 5.
    // Gestures therefore never overlap.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        EXPECT_EQ(ctx.calls[3 * i].op, 'b');
        EXPECT_EQ(ctx.calls[3 * i + 1].op, 's');
        EXPECT_EQ(ctx.calls[3 * i + 2].op, 'e');
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(ctx.calls[3 * i + k].param, edits[i].param.param);
        EXPECT_EQ(ctx.calls[3 * i + 1].value, edits[i].normalized);
    }
    // The context does the storing, not apply_param_edits.
    EXPECT_EQ(params.click.value(), 0.5f);
}

TEST(PresetCopyPaste, EveryFactorySoundSurvivesLoadCopyAndPaste) {
    for (std::size_t i = 0; i < kestrune::presets::kFactoryPresetCount; ++i) {
        const PresetSettings s = factory_preset(static_cast<FactoryPreset>(i));
        QuorleParams a;
        load(a, s, static_cast<std::uint8_t>(i));
        std::string clipboard;
        // The writer callback stands for the clipboard: it takes the text and returns nullopt for
        // success or an error message for failure.
        const auto copied = write_preset_text(a, [&](std::string t) -> std::optional<std::string> {
            clipboard = std::move(t);
            return std::nullopt;
        });
        ASSERT_FALSE(copied.has_value());
        const auto pasted = read_preset_text([&] { return TextResult<std::string>::ok(clipboard); });
        // Must hold before the value is dereferenced below.
        ASSERT_TRUE(pasted) << pasted.error;
        // The copy is a snapshot of the loaded parameters; pasting it into a second instance
        // gives the same parameter values as the first one holds.
        EXPECT_EQ(*pasted.value, preset_settings_snapshot(a));
        // A fresh instance, so a setting that the text failed to carry would show up as a default
        // that differs from the first instance.
        QuorleParams b;
        load(b, *pasted.value, kNoFactoryPreset);
        const auto la = a.list_parameters();
        const auto lb = b.list_parameters();
        ASSERT_EQ(la.size(), lb.size());
        for (std::size_t k = 0; k < la.size(); ++k) {
            // The paste does not set this parameter, so the first instance holds index i while the
            // second keeps its default.
            if (la[k].id == "preset") continue;
            // A small tolerance is needed because values pass through normalized form and text,
            // and gain also through decibels and back.
            EXPECT_NEAR(la[k].param.param->normalized_value(), lb[k].param.param->normalized_value(), 1e-5f)
                << kestrune::presets::kFactoryPresets[i].name << " " << la[k].id;
        }
        // And the record's own values arrive (drawbars and switches exactly).
        EXPECT_EQ(pasted.value->upper, s.upper);
        EXPECT_EQ(pasted.value->lower, s.lower);
        EXPECT_EQ(pasted.value->pedal, s.pedal);
        EXPECT_EQ(pasted.value->fx.delay_type, s.fx.delay_type);
        // Gain is converted from decibels to linear and back, so it returns with a rounding error,
        // unlike the integer fields above.
        EXPECT_NEAR(pasted.value->gain_db, s.gain_db, 1e-3f);
    }
}

TEST(PresetCopyPaste, ClipboardFailuresPassThrough) {
    QuorleParams params;
    // The callback reports failure, and its message must come back unchanged for the caller to
    // show.
    const auto copy = write_preset_text(
        params, [](std::string) -> std::optional<std::string> { return "clipboard write failed: no owner"; });
    EXPECT_EQ(copy, std::optional<std::string>("clipboard write failed: no owner"));
    const auto paste = read_preset_text([] { return TextResult<std::string>::fail("clipboard read failed: no text"); });
    // A failed result converts to false, and its error carries the reader's text without
    // additions.
    EXPECT_FALSE(paste);
    EXPECT_EQ(paste.error, "clipboard read failed: no text");
}

TEST(PresetCopyPaste, SnapshotFloorsTheGainAtMinus100Decibels) {
    QuorleParams params;
    params.gain.set_plain(0.0f);
    // Reading the stored value back allows for a range minimum that is not zero. At zero, the
    // 0.00001 floor gives 20 * log10(0.00001) = -100, where the bare logarithm would be minus
    // infinity.
    EXPECT_FLOAT_EQ(preset_settings_snapshot(params).gain_db,
                    20.0f * std::log10(std::max(params.gain.value(), 0.00001f)));
    EXPECT_GE(preset_settings_snapshot(params).gain_db, -100.0f);
}

TEST(PresetPaste, NaNNeverReachesAParameter) {
    // The reader accepts "nan"; loading edits such a value to the parameter's minimum.
    std::string text = kestrune::presets::write_preset_text(factory_preset(FactoryPreset::Init));
    for (std::string_view key : {"click", "dist_drive", "reverb_mix", "eq_mid_freq", "gain_db"}) {
        // The leading newline ties the match to the start of a line, so a key that is the tail of
        // a longer key is not hit. Each key must exist in the text and not be on its first line.
        const std::string prefix = "\n" + std::string(key) + " = ";
        const std::size_t at = text.find(prefix) + prefix.size();
        // Replaces from the first character of the value up to, but not including, the newline, so
        // the line structure stays intact.
        text.replace(at, text.find('\n', at) - at, "nan");
    }
    const auto pasted = kestrune::presets::read_preset_text(text);
    ASSERT_TRUE(pasted) << pasted.error;
    QuorleParams params;
    // Moved away from the minimum first, so that finding the minimum later proves the edit was
    // applied.
    params.click.set_plain(0.9f);
    params.fx.dist.drive.set_plain(5.0f);
    const auto edits = preset_edits(*pasted.value, params, kNoFactoryPreset);
    // Checked on the edits themselves, before a parameter could clamp or otherwise hide a NaN.
    for (const ParamEdit& e : edits) ASSERT_FALSE(std::isnan(e.normalized)) << e.param.param->name();
    load(params, *pasted.value, kNoFactoryPreset);
    EXPECT_EQ(params.click.value(), 0.0f);
    EXPECT_EQ(params.fx.dist.drive.value(), params.fx.dist.drive.range().min);
    EXPECT_EQ(params.fx.reverb.mix.value(), 0.0f);
    // The reverb switch follows the mix: a NaN mix counts as zero, so the effect is switched off
    // too.
    EXPECT_FALSE(params.fx.reverb.on.value());
    EXPECT_EQ(params.fx.eq.mfreq.value(), params.fx.eq.mfreq.range().min);
    EXPECT_EQ(params.gain.value(), params.gain.range().min);
}

}  // namespace
