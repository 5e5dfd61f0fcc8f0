// Effect settings <-> parameters: the edits a loaded sound produces (values, on switches,
// defaults), the snapshot, the chain order edits, the per-block push and the pad targets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kestrune/src/params/fx_edits.hpp"
#include "kestrune/src/params/fx_order.hpp"
#include "kestrune/src/params/fx_pad_targets.hpp"
#include "kestrune/src/params/fx_push.hpp"

namespace {

using bridge::params::Param;
using bridge::params::ParamKind;
using namespace kestrune::params;

// Stands in both for a setting's value and for a modulation slot's amount; the tests expect
// neither to reach a parameter as NaN or to switch an effect on.
constexpr float kEditNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each test builds its own set, because applying edits or calling set_plain changes the parameters
// and would leak into the next expectation.
std::unique_ptr<FxParams> fresh() { return fx_params_new(init_fx_settings(), kDefaultFxOrder); }

// The edit of `param` in `edits`, or nullptr.
const ParamEdit* edit_of(const std::vector<ParamEdit>& edits, const Param& param) {
    // The match is by the parameter's address, so param must belong to the same FxParams the edits
    // were made from. The result points into edits and is good only while that vector lives
    // unchanged.
    for (const ParamEdit& e : edits) {
        if (e.param.param == &param) return &e;
    }
    return nullptr;
}

// The order here is the index order of every on/off array below: Delay is 4, Reverb 5 and Rotary
// 7. Reordering it would silently shift the expected flags.
std::array<BoolParam*, kFxKindCount> on_switches(FxParams& fx) {
    return {&fx.filter.on, &fx.dist.on,   &fx.chorus.on, &fx.flanger.on,
            &fx.delay.on,  &fx.reverb.on, &fx.eq.on,     &fx.rotary.on};
}

// Reduces an edit list to one flag per effect kind, so tests can compare all switches at once.
std::array<bool, kFxKindCount> on_flags(FxParams& fx, const std::vector<ParamEdit>& edits) {
    std::array<bool, kFxKindCount> out{};
    const auto sw = on_switches(fx);
    for (std::size_t k = 0; k < kFxKindCount; ++k) {
        const ParamEdit* e = edit_of(edits, *sw[k]);
        // This check does not stop the test, so the next line tests for null again; a missing
        // switch edit is reported here and reads as off.
        EXPECT_NE(e, nullptr);
        // Only exactly 1 counts as on, so a switch edit with some value in between would show up
        // as off.
        out[k] = e != nullptr && e->normalized == 1.0f;
    }
    return out;
}

// Fixes the layout of the list by position: 0 to 57 are values, 58 to 65 the on switches, 66 to 73
// the chain slots, and 74 to 77 the three syncs and the reverb's predelay, which makes 58 + 8 + 8
// + 4 = 78.
TEST(FxSettingsEdits, ShapeOfTheListValuesSwitchesThenDefaults) {
    auto fx = fresh();
    FxSettings s;
    s.delay_type = 3;  // Bbd
    s.chorus_voices = 3;
    s.fxfilter_mode = 2;  // Bandpass, index unchanged
    s.rotary_brake = true;
    const std::array<ModSlotState, 2> slots{};
    const auto edits = fx_settings_edits(*fx, s, slots);
    // Must stop the test on a mismatch, since the lines below index up to 77.
    ASSERT_EQ(edits.size(), 78u);

    // First and last of the value edits, and the sample kinds.
    EXPECT_EQ(edits[0].param.param, &fx->dist.drive);
    EXPECT_EQ(edits[9].param.param, &fx->chorus.rate);
    EXPECT_EQ(edits[19].param.param, &fx->delay.time);
    EXPECT_EQ(edits[25].param.param, &fx->reverb.size);
    EXPECT_EQ(edits[30].param.param, &fx->flanger.rate);
    EXPECT_EQ(edits[38].param.param, &fx->filter.mode);
    EXPECT_EQ(edits[42].param.param, &fx->eq.lcut);
    EXPECT_EQ(edits[52].param.param, &fx->rotary.speed);
    EXPECT_EQ(edits[57].param.param, &fx->rotary.mix);
    const auto sw = on_switches(*fx);
    // The switches are expected in the order of on_switches, directly after the last value edit at
    // 57.
    for (std::size_t k = 0; k < kFxKindCount; ++k) EXPECT_EQ(edits[58 + k].param.param, sw[k]) << k;
    for (std::size_t k = 0; k < kFxSlotCount; ++k) EXPECT_EQ(edits[66 + k].param.param, &fx->slots[k].kind) << k;
    EXPECT_EQ(edits[74].param.param, &fx->chorus.sync);
    EXPECT_EQ(edits[75].param.param, &fx->flanger.sync);
    EXPECT_EQ(edits[76].param.param, &fx->delay.sync);
    EXPECT_EQ(edits[77].param.param, &fx->reverb.pre);

    // Indices are normalized over their range: delay type 3 gives 1, so it is the last entry, and
    // filter mode 2 gives 2/3, as in a range of 0 to 3. Voices start at 1, so 3 voices give (3 -
    // 1) / (4 - 1) = 2/3 as well.
    EXPECT_EQ(edit_of(edits, fx->delay.type)->normalized, 1.0f);
    EXPECT_EQ(edit_of(edits, fx->delay.type)->param.kind, ParamKind::Enum);
    EXPECT_FLOAT_EQ(edit_of(edits, fx->chorus.voices)->normalized, 2.0f / 3.0f);
    EXPECT_EQ(edit_of(edits, fx->chorus.voices)->param.kind, ParamKind::Int);
    EXPECT_FLOAT_EQ(edit_of(edits, fx->filter.mode)->normalized, 2.0f / 3.0f);
    EXPECT_EQ(edit_of(edits, fx->rotary.brake)->normalized, 1.0f);
    EXPECT_EQ(edit_of(edits, fx->rotary.brake)->param.kind, ParamKind::Bool);
    EXPECT_EQ(edit_of(edits, fx->dist.drive)->param.kind, ParamKind::Float);
}

TEST(FxSettingsEdits, DefaultsRestoreOrderSyncAndPredelay) {
    auto fx = fresh();
    // Every restored parameter is first moved to a value of its own, so that the edits have
    // something to undo.
    const std::array<std::int32_t, 8> scrambled = {8, 7, 6, 5, 4, 3, 2, 1};
    for (std::size_t k = 0; k < 8; ++k) fx->slots[k].kind.set_plain(scrambled[k]);
    fx->chorus.sync.set_plain(5);
    fx->flanger.sync.set_plain(3);
    fx->delay.sync.set_plain(8);
    fx->reverb.pre.set_plain(0.2f);

    const auto edits = fx_default_edits(*fx);
    // Eight chain slots, three syncs and the predelay; the effects' values and switches are not
    // part of the defaults.
    ASSERT_EQ(edits.size(), 12u);
    for (const ParamEdit& e : edits) e.param.param->set_normalized(e.normalized);
    EXPECT_EQ(read_fx_order(*fx), kDefaultFxOrder);
    // A slot stores the kind's index plus one, which leaves 0 free for an empty slot.
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(fx->slots[k].kind.value(), static_cast<int>(kDefaultFxOrder[k]) + 1);
    EXPECT_EQ(fx->chorus.sync.value(), 0);
    EXPECT_EQ(fx->flanger.sync.value(), 0);
    EXPECT_EQ(fx->delay.sync.value(), 0);
    EXPECT_EQ(fx->reverb.pre.value(), 0.0f);
}

// The slot initializers in the table are positional: amount, destination, via, source, flip,
// bypass.
struct OnCase {
    const char* name;
    ModSlotState slot;
    std::array<bool, kFxKindCount> on;  // Filter, Dist, Chorus, Flanger, Delay, Reverb, EQ, Rotary
};

// An effect is switched on when its mix is above 0 or when an active slot aims at one of its
// parameters. A slot counts as active when it is not bypassed and its amount is finite and not
// zero; a negative amount such as -0.3 still counts.
TEST(FxSettingsEdits, OnSwitchesFollowMixesAndActiveSlots) {
    // All mixes 0 apart from the defaults' reverb 0.1; rotary mix 0.
    FxSettings s;
    // With the mix at 0, a Rotary flag in the speed and brake cases could only come from the slot,
    // which is what those cases rule out.
    s.rotary_mix = 0.0f;
    constexpr std::array<bool, 8> base = {false, false, false, false, false, true, false, false};
    // Adds one kind to the base flags, so Reverb stays expected: with(4) means Delay and Reverb.
    auto with = [&](std::size_t k) {
        auto a = base;
        a[k] = true;
        return a;
    };
    const OnCase cases[] = {
        {"no slot", {}, base},
        {"delay time", {0.5f, 16, kNoModVia, 6, false, false}, with(4)},
        {"delay mix, flipped, via", {-0.3f, 18, 2, 0, true, false}, with(4)},
        {"bypassed", {0.5f, 16, kNoModVia, 6, false, true}, base},
        {"zero amount", {0.0f, 16, kNoModVia, 6, false, false}, base},
        {"NaN amount", {kEditNaN, 16, kNoModVia, 6, false, false}, base},
        {"infinite amount", {kInf, 16, kNoModVia, 6, false, false}, base},
        {"rotary speed never forces rotary", {1.0f, 1, kNoModVia, 6, false, false}, base},
        {"rotary brake never forces rotary", {1.0f, 2, kNoModVia, 6, false, false}, base},
        {"filter cutoff", {1.0f, 3, kNoModVia, 0, false, false}, with(0)},
        {"dist mix", {1.0f, 8, kNoModVia, 0, false, false}, with(1)},
        {"chorus rate", {1.0f, 9, kNoModVia, 0, false, false}, with(2)},
        {"flanger mix", {1.0f, 15, kNoModVia, 0, false, false}, with(3)},
        {"eq high gain", {1.0f, 25, kNoModVia, 0, false, false}, with(6)},
    };
    for (const OnCase& c : cases) {
        auto fx = fresh();
        // The slot under test is the second one, so the search has to go on past an idle first
        // slot.
        const std::array<ModSlotState, 2> slots = {ModSlotState{}, c.slot};
        EXPECT_EQ(on_flags(*fx, fx_settings_edits(*fx, s, slots)), c.on) << c.name;
    }
}

TEST(FxSettingsEdits, InitSettingsSwitchReverbAndRotaryOn) {
    auto fx = fresh();
    // The default first slot aims at Rotary Speed with amount 1. That destination never forces the
    // effect on, so Rotary's flag here comes from its mix.
    const std::array<ModSlotState, 2> slots = {mod_slot_state(ModMatrixParams().slots[0]), ModSlotState{}};
    const auto on = on_flags(*fx, fx_settings_edits(*fx, init_fx_settings(), slots));
    EXPECT_EQ(on, (std::array<bool, 8>{false, false, false, false, false, true, false, true}));
}

TEST(FxSettingsEdits, NaNValuesEditToTheRangeMinimum) {
    auto fx = fresh();
    FxSettings s;
    s.dist_drive = kEditNaN;
    s.reverb_mix = kEditNaN;
    s.rotary_mix = kEditNaN;
    const auto edits = fx_settings_edits(*fx, s, std::array<ModSlotState, 2>{});
    // Checked over the whole list, because a NaN passed to set_normalized would end up in a live
    // parameter.
    for (const ParamEdit& e : edits) EXPECT_FALSE(std::isnan(e.normalized));
    EXPECT_EQ(edit_of(edits, fx->dist.drive)->normalized, 0.0f);
    EXPECT_EQ(edit_of(edits, fx->reverb.mix)->normalized, 0.0f);
    // A NaN mix is not above 0: the effect is switched off, consistent with the minimum.
    const auto on = on_flags(*fx, edits);
    // Reverb is on with the default mix, so this shows that the NaN took it away.
    EXPECT_FALSE(on[5]);
    EXPECT_FALSE(on[7]);
}

TEST(FxSettingsSnapshot, FreshParametersGiveInitAndEditsRoundTrip) {
    auto fx = fresh();
    // Compares the whole struct for equality, so the trip from settings to parameters and back
    // must be exact for the initial values.
    EXPECT_EQ(fx_settings_snapshot(*fx), init_fx_settings());

    FxSettings s;
    s.dist_shape = 2;
    s.chorus_voices = 4;
    s.chorus_shape = 1;
    s.delay_type = 1;
    s.reverb_type = 2;
    s.flanger_shape = 1;
    s.fxfilter_mode = 3;
    s.rotary_speed = 0;
    s.rotary_brake = true;
    s.delay_mix = 0.25f;
    s.eq_mid_gain = -3.0f;
    // The edits carry pointers to the parameters of fx, so applying them changes the set that the
    // snapshot below reads.
    for (const ParamEdit& e : fx_settings_edits(*fx, s, std::array<ModSlotState, 2>{})) {
        e.param.param->set_normalized(e.normalized);
    }
    const FxSettings back = fx_settings_snapshot(*fx);
    EXPECT_EQ(back.dist_shape, 2);
    EXPECT_EQ(back.chorus_voices, 4);
    EXPECT_EQ(back.chorus_shape, 1);
    EXPECT_EQ(back.delay_type, 1);
    EXPECT_EQ(back.reverb_type, 2);
    EXPECT_EQ(back.flanger_shape, 1);
    EXPECT_EQ(back.fxfilter_mode, 3);
    EXPECT_EQ(back.rotary_speed, 0);
    EXPECT_TRUE(back.rotary_brake);
    // Switches and indices must come back exactly, but continuous values pass through the
    // normalized range and may pick up float rounding.
    EXPECT_NEAR(back.delay_mix, 0.25f, 1e-6f);
    EXPECT_NEAR(back.eq_mid_gain, -3.0f, 1e-5f);
}

TEST(ModSlotStateFrom, SlotParametersBecomeSafePlainValues) {
    ModMatrixParams m;
    const ModSlotState a = mod_slot_state(m.slots[0]);
    // A newly built matrix already has its first slot filled, so these are the defaults and not an
    // empty slot.
    EXPECT_EQ(a.amount, 1.0f);
    EXPECT_EQ(a.dst, 1);  // Rotary Speed
    EXPECT_EQ(a.src, static_cast<std::uint8_t>(ModSource::ModWheel));
    EXPECT_EQ(a.via, kNoModVia);
    EXPECT_FALSE(a.flip);
    EXPECT_FALSE(a.bypass);

    // The via parameter is offset by one against the state: plain 1 becomes 0, and an unset via
    // becomes kNoModVia. The source has no such offset, so its plain 0 stays 0.
    m.slots[1].via.set_plain(1);  // Env 1
    m.slots[1].src.set_plain(0);  // Env 1 stays 0
    m.slots[1].dst.set_plain(25);
    m.slots[1].byp.set_plain(true);
    const ModSlotState b = mod_slot_state(m.slots[1]);
    EXPECT_EQ(b.via, 0);
    EXPECT_EQ(b.src, 0);
    EXPECT_EQ(b.dst, 25);
    EXPECT_TRUE(b.bypass);
}

// ---- Chain order --------------------------------------------------------------------------

TEST(FxOrderEdits, SlotValuesFromAnOrder) {
    using K = FxKind;
    // The values written to the slots and the order read back are listed apart, because a short
    // order leaves empty slots that reading fills in.
    struct Case {
        std::vector<FxKind> order;
        std::array<std::int32_t, 8> slots;
        std::array<FxKind, 8> read_back;
    };
    // In the second case three kinds write 8, 7, 5 and then zeros; reading appends the five
    // unnamed kinds in the order of kAllFxKinds. An empty order therefore reads back as
    // kAllFxKinds itself.
    const Case cases[] = {
        {{K::Reverb, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::EQ, K::Rotary},
         {6, 1, 2, 3, 4, 5, 7, 8},
         {K::Reverb, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Delay, K::EQ, K::Rotary}},
        {{K::Rotary, K::EQ, K::Delay},
         {8, 7, 5, 0, 0, 0, 0, 0},
         {K::Rotary, K::EQ, K::Delay, K::Filter, K::Distortion, K::Chorus, K::Flanger, K::Reverb}},
        {{}, {0, 0, 0, 0, 0, 0, 0, 0}, kAllFxKinds},
    };
    for (const Case& c : cases) {
        auto fx = fresh();
        const auto edits = fx_order_edits(*fx, c.order);
        // All eight slots are edited even for a short order; otherwise the old entries would stay
        // behind it in the chain.
        ASSERT_EQ(edits.size(), 8u);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(edits[k].param.param, &fx->slots[k].kind);
            EXPECT_EQ(edits[k].param.kind, ParamKind::Int);
            // The slot parameter spans 0 to 15, wider than the eight kinds: Reverb's 6 becomes 6 /
            // 15 = 0.4 and must round back to 6 when applied.
            EXPECT_FLOAT_EQ(edits[k].normalized, static_cast<float>(c.slots[k]) / 15.0f);
            edits[k].param.param->set_normalized(edits[k].normalized);
            EXPECT_EQ(fx->slots[k].kind.value(), c.slots[k]);
        }
        EXPECT_EQ(read_fx_order(*fx), c.read_back);
    }
}

TEST(ReadFxOrder, RepeatedAndOutOfRangeSlotsAreSanitized) {
    auto fx = fresh();
    EXPECT_EQ(read_fx_order(*fx), kDefaultFxOrder);
    // Only the first 2 counts, so Distortion leads and the other seven follow in their standard
    // order.
    const std::array<std::int32_t, 8> values = {2, 2, 2, 2, 2, 2, 2, 2};
    for (std::size_t k = 0; k < 8; ++k) fx->slots[k].kind.set_plain(values[k]);
    using K = FxKind;
    EXPECT_EQ(read_fx_order(*fx), (std::array<FxKind, 8>{K::Distortion, K::Filter, K::Chorus, K::Flanger, K::Delay,
                                                         K::Reverb, K::EQ, K::Rotary}));
    // Read from the left: 3 gives Chorus, the second 3 is a repeat, 0 is empty, 9 names no kind, 1
    // gives Filter, 8 Rotary and 2 Distortion, and the last 2 is a repeat. Flanger, Delay, Reverb
    // and EQ are then appended.
    const std::array<std::int32_t, 8> mixed = {3, 3, 0, 9, 1, 8, 2, 2};
    for (std::size_t k = 0; k < 8; ++k) fx->slots[k].kind.set_plain(mixed[k]);
    EXPECT_EQ(read_fx_order(*fx), (std::array<FxKind, 8>{K::Chorus, K::Filter, K::Rotary, K::Distortion, K::Flanger,
                                                         K::Delay, K::Reverb, K::EQ}));
}

// ---- Per-block push -----------------------------------------------------------------------

TEST(FxPushRead, SwitchesOrderAndPredelay) {
    auto fx = fresh();
    FxPush p = read_fx_push(*fx);
    EXPECT_EQ(p.order, kDefaultFxOrder);
    EXPECT_EQ(p.enabled, (std::array<bool, 8>{false, false, false, false, false, true, false, true}));
    EXPECT_EQ(p.predelay_s, 0.0f);

    fx->delay.on.set_plain(true);
    fx->reverb.on.set_plain(false);
    fx->reverb.pre.set_plain(0.3f);  // held to the range: 0.25 s
    // Overwriting the first slot removes Filter from the list and names Rotary twice, so the push
    // has to drop a repeat and fill in a missing kind at once.
    fx->slots[0].kind.set_plain(8);
    p = read_fx_push(*fx);
    EXPECT_TRUE(p.enabled[4]);
    EXPECT_FALSE(p.enabled[5]);
    EXPECT_EQ(p.predelay_s, 0.25f);
    EXPECT_EQ(p.order[0], FxKind::Rotary);
    EXPECT_EQ(p.order[6], FxKind::Reverb);  // slot 7's repeated Rotary is dropped
    EXPECT_EQ(p.order[7], FxKind::Filter);  // the kind no slot names comes last
}

TEST(FxPushRead, RotorPhasesGoToTheFirstTwoCells) {
    auto fx = fresh();
    // The phases go in as doubles and are read as floats; 0.25 and 0.75 are exact in both, which
    // allows the plain equality checks.
    publish_rotor_phases(*fx, 0.25, 0.75);
    EXPECT_EQ(fx->rotor_angles->read(0), 0.25f);
    EXPECT_EQ(fx->rotor_angles->read(1), 0.75f);
}

// ---- Pad targets --------------------------------------------------------------------------

TEST(FxPadTargets, ListsAndDestinations) {
    auto fx = fresh();
    for (FxKind kind : kAllFxKinds) {
        const auto targets = fx_pad_targets(*fx, kind);
        EXPECT_EQ(targets.size(), fx_pad_target_count(kind)) << fx_kind_name(kind);
        for (const FxPadTarget& t : targets) {
            ASSERT_NE(t.param, nullptr);
            if (t.destination != kNotModDestination) {
                // Where a pad target is also a modulation destination, both routes must lead to
                // the same parameter; targets without a destination number are skipped.
                EXPECT_EQ(mod_destination_param(*fx, t.destination), t.param) << t.label;
            }
        }
    }
    const auto eq = fx_pad_targets(*fx, FxKind::EQ);
    EXPECT_EQ(eq[3].label, "Low gain");
    EXPECT_EQ(eq[3].param, &fx->eq.lgain);
    EXPECT_EQ(eq[3].destination, 19);
    const auto flanger = fx_pad_targets(*fx, FxKind::Flanger);
    EXPECT_EQ(flanger[0].label, "Time");
    EXPECT_EQ(flanger[1].destination, 11);
}

TEST(FxPadAxes, ClampAndNeverTheSameTarget) {
    struct Case {
        FxKind kind;
        std::int32_t x, y;
        std::size_t ax, ay;
    };
    // Indices past the list are held to its last entry, and if both axes then agree, y gives way.
    // Filter 5, 7 becomes 2, 2 and then 2, 0; Filter 0, 0 becomes 0, 1. Rotary 15, 2 only needs
    // the clamp and gives 3, 2.
    const Case cases[] = {
        {FxKind::Filter, 5, 7, 2, 0}, {FxKind::Filter, 0, 0, 0, 1},  {FxKind::Filter, 0, 1, 0, 1},
        {FxKind::EQ, 9, 9, 9, 0},     {FxKind::Rotary, 15, 2, 3, 2},
    };
    for (const Case& c : cases) {
        auto fx = fresh();
        // Pads are indexed by the numeric value of the kind, not by the effect's place in the
        // chain.
        auto& pad = fx->pads[static_cast<std::size_t>(c.kind)];
        pad.x.set_plain(c.x);
        pad.y.set_plain(c.y);
        EXPECT_EQ(fx_pad_axes(*fx, c.kind), std::make_pair(c.ax, c.ay)) << c.x << "," << c.y;
    }
}

}  // namespace
