// Effect parameters: names, kinds, ranges, defaults, smoothing and units of every parameter
// of the rack, the default chain order and pads, and the tempo-synced delay time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "kestrune/src/params/fx.hpp"

namespace {

using bridge::params::BoolParam;
using bridge::params::FloatParam;
using bridge::params::FloatRange;
using bridge::params::IntParam;
using bridge::params::Param;
using bridge::params::ParamKind;
using bridge::params::SmoothingStyle;
using namespace kestrune::params;

// One-letter aliases keep each row of the table below on one line. They are the tag that later
// picks which checks a row gets.
constexpr ParamKind F = ParamKind::Float;
constexpr ParamKind I = ParamKind::Int;
constexpr ParamKind B = ParamKind::Bool;
constexpr ParamKind E = ParamKind::Enum;

// One row of the expected table. Numbers are stored as double and narrowed to float or int when
// compared, depending on `kind`. Some columns count only for some kinds: skew, smoothing and the
// float range are read for Float rows, min and max also for Int and Enum rows, and a Bool row is
// checked by its default alone.
struct ExpectedParam {
    std::string_view id;  // within the rack, without "fx_"
    std::string_view name;
    ParamKind kind;
    // The value the parameter must hold right after the tree is built from `init_fx_settings()`.
    // For Bool rows 0 means off and anything else on; for Enum rows it is the variant's index.
    double init_default;
    double min, max;
    float skew;          // 1 for linear ranges
    float smoothing_ms;  // 0: the value jumps
    // Compared exactly, so the leading space in " Hz" or " dB" counts, as does its absence before
    // the degree sign.
    std::string_view unit;
};

// Rows are looked up by id, so their order is free, but a new parameter is checked only once it
// has a row here. An Enum row's max is the index of the last variant: 3 for the four filter modes,
// 12 for the thirteen sync divisions. The `_on` defaults go with the mix defaults: only reverb
// (mix 0.1) and rotary (mix 1.0) start switched on.
constexpr ExpectedParam kEffectParams[] = {
    {"filter_on", "Filter On", B, 0, 0, 1, 1, 0, ""},
    {"filter_mode", "Filter Mode", E, 0, 0, 3, 1, 0, ""},
    {"filter_cutoff", "Filter Cutoff", F, 2000, 20, 20000, 0.25, 20, ""},
    {"filter_res", "Filter Resonance", F, 0.2, 0, 1, 1, 20, ""},
    {"filter_mix", "Filter Mix", F, 0, 0, 1, 1, 20, ""},
    {"dist_on", "Dist On", B, 0, 0, 1, 1, 0, ""},
    {"dist_drive", "Dist Drive", F, 1.0, 1, 20, 0.5, 20, ""},
    {"dist_tone", "Dist Tone", F, 0.5, 0, 1, 1, 20, ""},
    {"dist_mix", "Dist Mix", F, 0, 0, 1, 1, 20, ""},
    {"dist_shape", "Dist Shape", E, 0, 0, 2, 1, 0, ""},
    {"dist_bias", "Dist Bias", F, 0, -1, 1, 1, 20, ""},
    {"dist_lcut", "Dist Low Cut", F, 20, 20, 800, 0.25, 20, ""},
    {"dist_pres", "Dist Presence", F, 0, 0, 12, 1, 20, " dB"},
    {"dist_xover", "Dist Crossover", F, 150, 60, 500, 0.25, 20, ""},
    {"dist_keep", "Dist Keep", F, 0, 0, 1, 1, 20, ""},
    {"chorus_on", "Chorus On", B, 0, 0, 1, 1, 0, ""},
    {"chorus_rate", "Chorus Rate", F, 0.6, 0.05, 10, 0.35355339, 20, " Hz"},
    {"chorus_sync", "Chorus Sync", E, 0, 0, 12, 1, 0, ""},
    {"chorus_depth", "Chorus Depth", F, 4, 0, 15, 1, 20, " ms"},
    {"chorus_delay", "Chorus Delay", F, 12, 1, 25, 1, 20, " ms"},
    {"chorus_mix", "Chorus Mix", F, 0, 0, 1, 1, 20, ""},
    {"chorus_voices", "Chorus Voices", I, 2, 1, 4, 1, 0, ""},
    {"chorus_spread", "Chorus Spread", F, 1.0, 0, 1, 1, 20, ""},
    {"chorus_shape", "Chorus Shape", E, 0, 0, 1, 1, 0, ""},
    {"chorus_phase", "Chorus Phase", F, 90, 0, 180, 1, 20, "°"},
    {"chorus_tone", "Chorus Tone", F, 20000, 1000, 20000, 0.25, 20, ""},
    {"chorus_drift", "Chorus Drift", F, 0, 0, 1, 1, 20, ""},
    {"flanger_on", "Flanger On", B, 0, 0, 1, 1, 0, ""},
    {"flanger_rate", "Flanger Rate", F, 0.25, 0.05, 10, 0.35355339, 20, " Hz"},
    {"flanger_sync", "Flanger Sync", E, 0, 0, 12, 1, 0, ""},
    {"flanger_depth", "Flanger Depth", F, 2, 0.1, 7, 1, 20, " ms"},
    {"flanger_delay", "Flanger Delay", F, 3, 1, 15, 1, 20, " ms"},
    {"flanger_fb", "Flanger Feedback", F, 0.5, -0.95, 0.95, 1, 20, ""},
    {"flanger_mix", "Flanger Mix", F, 0, 0, 1, 1, 20, ""},
    {"flanger_shape", "Flanger Shape", E, 0, 0, 1, 1, 0, ""},
    {"flanger_phase", "Flanger Phase", F, 180, 0, 180, 1, 20, "°"},
    {"flanger_damp", "Flanger Damp", F, 20000, 500, 20000, 0.25, 20, ""},
    {"delay_on", "Delay On", B, 0, 0, 1, 1, 0, ""},
    {"delay_type", "Delay Type", E, 0, 0, 3, 1, 0, ""},
    {"delay_sync", "Delay Sync", E, 0, 0, 12, 1, 0, ""},
    {"delay_time", "Delay Time", F, 0.3, 0.02, 2, 0.5, 0, " s"},
    {"delay_fb", "Delay Feedback", F, 0.35, 0, 0.95, 1, 20, ""},
    {"delay_lcut", "Delay Low Cut", F, 20, 20, 2000, 0.25, 20, ""},
    {"delay_hcut", "Delay High Cut", F, 20000, 500, 20000, 0.25, 20, ""},
    {"delay_mix", "Delay Mix", F, 0, 0, 1, 1, 20, ""},
    {"reverb_on", "Reverb On", B, 1, 0, 1, 1, 0, ""},
    {"reverb_type", "Reverb Type", E, 0, 0, 2, 1, 0, ""},
    {"reverb_size", "Reverb Size", F, 0.6, 0, 1, 1, 20, ""},
    {"reverb_damp", "Reverb Damp", F, 0.5, 0, 1, 1, 20, ""},
    {"reverb_width", "Reverb Width", F, 0.8, 0, 1, 1, 20, ""},
    {"reverb_mix", "Reverb Mix", F, 0.1, 0, 1, 1, 20, ""},
    {"reverb_pre", "Reverb Pre-delay", F, 0, 0, 0.25, 1, 0, " ms"},
    {"eq_on", "EQ On", B, 0, 0, 1, 1, 0, ""},
    {"eq_lcut", "EQ Low Cut", F, 20, 20, 1000, 0.25, 20, ""},
    {"eq_lfreq", "EQ Low Freq", F, 120, 30, 500, 0.25, 20, ""},
    {"eq_lgain", "EQ Low Gain", F, 0, -18, 18, 1, 20, " dB"},
    {"eq_mfreq", "EQ Mid Freq", F, 1000, 100, 10000, 0.25, 20, ""},
    {"eq_mgain", "EQ Mid Gain", F, 0, -18, 18, 1, 20, " dB"},
    {"eq_mq", "EQ Mid Q", F, 1.0, 0.3, 8, 0.35355339, 20, ""},
    {"eq_hfreq", "EQ High Freq", F, 6000, 1000, 16000, 0.25, 20, ""},
    {"eq_hgain", "EQ High Gain", F, 0, -18, 18, 1, 20, " dB"},
    {"eq_hcut", "EQ High Cut", F, 20000, 1000, 20000, 0.25, 20, ""},
    {"eq_mix", "EQ Mix", F, 0, 0, 1, 1, 20, ""},
    {"rotary_on", "Rotary On", B, 1, 0, 1, 1, 0, ""},
    {"rotary_speed", "Rotary Speed", E, 1, 0, 2, 1, 0, ""},
    {"rotary_brake", "Rotary Brake", B, 0, 0, 1, 1, 0, ""},
    {"rotary_dist", "Rotary Distance", F, 0.6, 0.4, 2, 1, 200, " m"},
    {"rotary_spread", "Rotary Spread", F, 120, 0, 180, 1, 200, "°"},
    {"rotary_bal", "Rotary Balance", F, 0, -1, 1, 1, 20, ""},
    {"rotary_mix", "Rotary Mix", F, 1.0, 0, 1, 1, 20, ""},
};

// Linear search that returns the first entry whose id matches exactly, without the "fx_" prefix.
// The result is a borrowed pointer, or null when no entry has the id, so callers must test it
// before use.
const Param* find(const bridge::params::ParamList& list, std::string_view id) {
    for (const auto& e : list) {
        if (e.id == id) return e.param.param;
    }
    return nullptr;
}

// Walks the table rather than the parameter list, and looks each row up in a tree built from the
// initial settings. A failed ASSERT ends the whole test at that row, while a failed EXPECT lets
// the remaining checks and rows run.
TEST(FxParams, EveryEffectParameterMatchesItsDeclaration) {
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    const auto list = fx->list_parameters();
    for (const auto& x : kEffectParams) {
        SCOPED_TRACE(std::string(x.id));
        const Param* p = find(list, x.id);
        // Must stop here on a missing id, because every check below dereferences the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name(), x.name);
        // Has to be an ASSERT: the switch below goes by the expected kind and downcasts with
        // static_cast, which is undefined behaviour if the object is of another type.
        ASSERT_EQ(p->kind(), x.kind);
        EXPECT_EQ(p->unit(), x.unit);
        // Parameters in the table must be visible and automatable; the chain slots and pads,
        // tested separately below, must be neither.
        EXPECT_FALSE(p->flags().hidden);
        EXPECT_FALSE(p->flags().non_automatable);
        switch (x.kind) {
            case ParamKind::Float: {
                const auto& f = static_cast<const FloatParam&>(*p);
                EXPECT_FLOAT_EQ(f.value(), static_cast<float>(x.init_default));
                EXPECT_FLOAT_EQ(f.range().min, static_cast<float>(x.min));
                EXPECT_FLOAT_EQ(f.range().max, static_cast<float>(x.max));
                // An exact comparison is fine here because the literal 1 in the table converts to
                // float without rounding. The factor is checked only for skewed ranges.
                if (x.skew == 1.0f) {
                    EXPECT_EQ(f.range().kind, FloatRange::Kind::Linear);
                } else {
                    EXPECT_EQ(f.range().kind, FloatRange::Kind::Skewed);
                    EXPECT_FLOAT_EQ(f.range().factor, x.skew);
                }
                // Zero in the table asks for a smoother of style None, not for a linear one with
                // zero length. The delay time and the reverb pre-delay are the two Float rows of
                // this sort.
                if (x.smoothing_ms == 0.0f) {
                    EXPECT_EQ(f.smoother().style, SmoothingStyle::None);
                } else {
                    EXPECT_EQ(f.smoother().style, SmoothingStyle::Linear);
                    EXPECT_FLOAT_EQ(f.smoother().time_ms, x.smoothing_ms);
                }
                break;
            }
            case ParamKind::Int:
            // Enum parameters are read through IntParam too, with the variant index as their
            // integer value; their names and ids are covered by the `EnumerationVariants` test.
            case ParamKind::Enum: {
                const auto& i = static_cast<const IntParam&>(*p);
                EXPECT_EQ(i.value(), static_cast<int>(x.init_default));
                EXPECT_EQ(i.range().min, static_cast<int>(x.min));
                EXPECT_EQ(i.range().max, static_cast<int>(x.max));
                break;
            }
            case ParamKind::Bool:
                EXPECT_EQ(static_cast<const BoolParam&>(*p).value(), x.init_default != 0.0);
                break;
        }
    }
}

// A switch starts on exactly when its mix setting is greater than zero. Negative zero compares
// equal to zero and NaN fails every ordered comparison, so both leave the effect off, while even
// 1e-6 turns it on.
TEST(FxParams, OnSwitchFollowsMixSetting) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float mix;
        bool on;
    } cases[] = {{0.0f, false}, {-0.0f, false}, {nan, false}, {-0.5f, false},
                 {1e-6f, true}, {0.1f, true},   {1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mix);
        FxSettings s;
        // All eight effects get the same mix, so one expected value serves for every switch in the
        // loop below.
        s.fxfilter_mix = s.dist_mix = s.chorus_mix = s.flanger_mix = c.mix;
        s.delay_mix = s.reverb_mix = s.eq_mix = s.rotary_mix = c.mix;
        auto fx = fx_params_new(s, kDefaultFxOrder);
        const BoolParam* switches[] = {&fx->filter.on, &fx->dist.on,   &fx->chorus.on, &fx->flanger.on,
                                       &fx->delay.on,  &fx->reverb.on, &fx->eq.on,     &fx->rotary.on};
        for (const BoolParam* on : switches) EXPECT_EQ(on->value(), c.on) << on->name();
        // A NaN mix never becomes a parameter value.
        EXPECT_TRUE(std::isfinite(fx->dist.mix.value()));
    }
}

// Each value lies inside its parameter's range, so no clamping hides the result, and differs from
// the default in the table above (four voices against 2, 1.5 s against 0.3), so a setting that was
// not passed on would show up.
TEST(FxParams, SettingsBecomeDefaults) {
    FxSettings s;
    s.fxfilter_mode = 2;
    s.dist_shape = 2;
    s.delay_type = 3;
    s.reverb_type = 1;
    s.rotary_speed = 2;
    s.rotary_brake = true;
    s.chorus_voices = 4;
    s.flanger_shape = 1;
    s.eq_mid_q = 4.0f;
    s.delay_time = 1.5f;
    s.chorus_tone = 5000.0f;
    auto fx = fx_params_new(s, kDefaultFxOrder);
    EXPECT_EQ(fx->filter.mode.value(), 2);
    EXPECT_EQ(fx->dist.shape.value(), 2);
    EXPECT_EQ(fx->delay.type.value(), 3);
    EXPECT_EQ(fx->reverb.type.value(), 1);
    EXPECT_EQ(fx->rotary.speed.value(), 2);
    EXPECT_TRUE(fx->rotary.brake.value());
    EXPECT_EQ(fx->chorus.voices.value(), 4);
    EXPECT_EQ(fx->flanger.shape.value(), 1);
    EXPECT_FLOAT_EQ(fx->eq.mq.value(), 4.0f);
    EXPECT_FLOAT_EQ(fx->delay.time.value(), 1.5f);
    EXPECT_FLOAT_EQ(fx->chorus.tone.value(), 5000.0f);
    // Not part of the settings: always their defaults.
    EXPECT_EQ(fx->chorus.sync.value(), 0);
    EXPECT_EQ(fx->flanger.sync.value(), 0);
    EXPECT_EQ(fx->delay.sync.value(), 0);
    EXPECT_FLOAT_EQ(fx->reverb.pre.value(), 0.0f);
}

TEST(FxParams, SlotsAndPadsAreHiddenWithOrderDefaults) {
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    // A slot stores the effect's `FxKind` value plus one, so the eight kinds take 1 to 8. Here 1,
    // 2, 7, 3, 4, 5, 8, 6 reads as Filter, Distortion, EQ, Chorus, Flanger, Delay, Rotary, Reverb.
    const int slot_defaults[] = {1, 2, 7, 3, 4, 5, 8, 6};
    for (std::size_t k = 0; k < kFxSlotCount; ++k) {
        const auto& slot = fx->slots[k].kind;
        EXPECT_EQ(slot.value(), slot_defaults[k]) << k;
        // The index k counts from 0 but the displayed name from 1: slot 0 is "FX Slot 1".
        EXPECT_EQ(slot.name(), "FX Slot " + std::to_string(k + 1));
        EXPECT_EQ(slot.range().min, 0);
        EXPECT_EQ(slot.range().max, 15);
        EXPECT_TRUE(slot.flags().hidden);
        EXPECT_TRUE(slot.flags().non_automatable);
    }
    // Every pad has the same two names and the same start position, x 0 and y 1, so a name alone
    // does not tell which pad a parameter belongs to.
    for (const auto& pad : fx->pads) {
        for (const IntParam* p : {&pad.x, &pad.y}) {
            EXPECT_EQ(p->range().min, 0);
            EXPECT_EQ(p->range().max, 15);
            EXPECT_TRUE(p->flags().hidden);
            EXPECT_TRUE(p->flags().non_automatable);
        }
        EXPECT_EQ(pad.x.name(), "FX Pad X");
        EXPECT_EQ(pad.y.name(), "FX Pad Y");
        EXPECT_EQ(pad.x.value(), 0);
        EXPECT_EQ(pad.y.value(), 1);
    }

    // Another order gives other slot defaults.
    const std::array<FxKind, 8> reversed = {FxKind::Rotary,  FxKind::EQ,     FxKind::Reverb,     FxKind::Delay,
                                            FxKind::Flanger, FxKind::Chorus, FxKind::Distortion, FxKind::Filter};
    // The reversed order starts with Rotary, whose value 7 gives slot default 8, and ends with
    // Filter, whose value 0 gives 1.
    auto other = fx_params_new(init_fx_settings(), reversed);
    const int reversed_defaults[] = {8, 7, 6, 5, 4, 3, 2, 1};
    for (std::size_t k = 0; k < kFxSlotCount; ++k) EXPECT_EQ(other->slots[k].kind.value(), reversed_defaults[k]);
}

TEST(FxParams, RotorAnglesStartAtZeroAndAreShared) {
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    ASSERT_NE(fx->rotor_angles, nullptr);
    ASSERT_EQ(fx->rotor_angles->size(), 2u);
    EXPECT_EQ(fx->rotor_angles->read(0), 0.0f);
    EXPECT_EQ(fx->rotor_angles->read(1), 0.0f);
    // A copy of the pointer, not of the angles: values written through `fx` below must be visible
    // through it.
    auto reader = fx->rotor_angles;
    fx->rotor_angles->write(0, 0.25f);
    fx->rotor_angles->write(1, 0.75f);
    fx->rotor_angles->write(2, 9.0f);  // out of range: ignored
    EXPECT_EQ(reader->read(0), 0.25f);
    EXPECT_EQ(reader->read(1), 0.75f);
    // Reading past the two angles gives 0 rather than the 9 that was written, which also shows
    // that the write at index 2 was dropped.
    EXPECT_EQ(reader->read(2), 0.0f);
}

// The position of a variant is the parameter's integer value, so the order of the pairs matters as
// much as their text. Each pair holds the displayed name first and the id second.
TEST(FxParams, EnumerationVariants) {
    struct Case {
        const bridge::params::EnumParam* param;
        std::vector<std::pair<std::string, std::string>> variants;
    };
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    const Case cases[] = {
        {&fx->filter.mode, {{"Lowpass", "lp"}, {"Highpass", "hp"}, {"Bandpass", "bp"}, {"Notch", "notch"}}},
        {&fx->dist.shape, {{"Soft", "soft"}, {"Hard", "hard"}, {"Fold", "fold"}}},
        {&fx->chorus.shape, {{"Sine", "sine"}, {"Triangle", "tri"}}},
        {&fx->flanger.shape, {{"Sine", "sine"}, {"Triangle", "tri"}}},
        {&fx->delay.type, {{"Digital", "digital"}, {"Ping-Pong", "pingpong"}, {"Tape", "tape"}, {"BBD", "bbd"}}},
        {&fx->reverb.type, {{"Room", "room"}, {"Hall", "hall"}, {"Plate", "plate"}}},
        {&fx->rotary.speed, {{"Stop", "stop"}, {"Slow", "slow"}, {"Fast", "fast"}}},
        {&fx->delay.sync,
         {{"Hz", "off"},
          {"4/1", "4"},
          {"2/1", "2"},
          {"1/1", "1"},
          {"1/2", "1_2"},
          {"1/4", "1_4"},
          {"1/4T", "1_4t"},
          {"1/8D", "1_8d"},
          {"1/8", "1_8"},
          {"1/8T", "1_8t"},
          {"1/16", "1_16"},
          {"1/16T", "1_16t"},
          {"1/32", "1_32"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param->name());
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(c.param->variants().size(), c.variants.size());
        for (std::size_t i = 0; i < c.variants.size(); ++i) {
            EXPECT_EQ(c.param->variants()[i].name, c.variants[i].first);
            EXPECT_EQ(c.param->variants()[i].id, c.variants[i].second);
            // Turning a plain value into text must give the displayed name, not the id.
            EXPECT_EQ(c.param->plain_text(static_cast<int>(i)), c.variants[i].first);
        }
    }
    // The full list of divisions is compared on the delay alone; for chorus and flanger only the
    // count is checked.
    EXPECT_EQ(fx->chorus.sync.variants().size(), 13u);
    EXPECT_EQ(fx->flanger.sync.variants().size(), 13u);
}

TEST(FxParams, SyncedDelayTime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        SyncDivision sync;
        float bpm;
        std::optional<float> seconds;
    } cases[] = {
        {SyncDivision::Hz, 120.0f, std::nullopt},
        {SyncDivision::Hz, 1.0f, std::nullopt},
        {SyncDivision::Quarter, 120.0f, 0.5f},
        {SyncDivision::Whole, 120.0f, 2.0f},
        {SyncDivision::Bars4, 120.0f, 2.0f},  // 8 s, clamped to the range top
        {SyncDivision::Eighth, 120.0f, 0.25f},
        {SyncDivision::EighthDotted, 120.0f, 0.375f},
        {SyncDivision::QuarterTriplet, 120.0f, 1.0f / 3.0f},
        {SyncDivision::SixteenthTriplet, 60.0f, 1.0f / 6.0f},
        {SyncDivision::ThirtySecond, 999.0f, 0.02f},  // 0.0075 s, clamped to the range bottom
        {SyncDivision::Sixteenth, 0.0f, 2.0f},        // tempo below 1 counts as 1
        {SyncDivision::Sixteenth, nan, 2.0f},         // as does a tempo that is not a number
        {SyncDivision::Sixteenth, -50.0f, 2.0f},
    };
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.sync)) + " @ " + std::to_string(c.bpm));
        fx->delay.sync.set_plain(static_cast<int>(c.sync));
        const auto t = synced_delay_time(fx->delay, c.bpm);
        // Guards both dereferences below: once the two agree, testing `t` alone is enough.
        ASSERT_EQ(t.has_value(), c.seconds.has_value());
        if (t) {
            EXPECT_NEAR(*t, *c.seconds, 1e-6);
        }
    }
}

TEST(FxParams, SyncDivisionBeatsMatchDelayTimes) {
    // The chorus and flanger rates use the beat lengths; the delay uses 60 x beats / bpm.
    auto fx = fx_params_new(init_fx_settings(), kDefaultFxOrder);
    // Starts at 1 because division 0 is the unsynced setting, for which `synced_delay_time`
    // returns an empty optional that must not be dereferenced.
    for (int s = 1; s <= 12; ++s) {
        fx->delay.sync.set_plain(s);
        // At 240 BPM a beat lasts 0.25 s, so nearly all divisions fit the delay range unclamped:
        // 1/32 gives 0.03125 s and 2/1 exactly 2 s. Only 4/1, at 4 s, is cut to the top.
        const float bpm = 240.0f;
        const float expected = std::clamp(60.0f * kSyncDivisionBeats[s] / bpm, kDelayTimeMinS, kDelayTimeMaxS);
        EXPECT_NEAR(*synced_delay_time(fx->delay, bpm), expected, 1e-6) << s;
    }
    EXPECT_EQ(kSyncDivisionBeats[0], 0.0f);
}

TEST(FxParams, FxKindNames) {
    const char* names[] = {"Filter", "Distortion", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"};
    for (std::size_t i = 0; i < kAllFxKinds.size(); ++i) {
        // Each kind's value must equal its position in `kAllFxKinds`; the slot defaults above rest
        // on the same numbering. The loop length comes from that array, so `names` needs an entry
        // for every kind in it.
        EXPECT_EQ(static_cast<std::size_t>(kAllFxKinds[i]), i);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(fx_kind_name(kAllFxKinds[i]), names[i]);
    }
}

}  // namespace
