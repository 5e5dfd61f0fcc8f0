// The effect panels' parts: the XY pad's mapping, drag, reset, wheel and the End of every drag;
// the panel column's square; the pad axis pickers' option lists and shown values; the model
// lists, the Sync button and the set-once mappers; the shown value of a modulated parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrune/src/params/fx_pad_targets.hpp"
#include "pallidor/src/gestures/set_once.hpp"
#include "pallidor/src/gestures/violation.hpp"
#include "pallidor/src/panels/effect_panel.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"
#include "src/params/quorle_params.hpp"
#include "tests/unit/editor_gesture_support.hpp"

namespace quorle::pallidor::panels {
namespace {

namespace tk = quorle::toolkit;
namespace wd = quorle::pallidor::widgets;
namespace kp = kestrune::params;
using test_support::ControlHarness;
using test_support::G;

// A 232 x 232 pad: a 200 x 200 plot from (16, 16).
struct PadFixture {
    // Must stay declared before `h`: members are initialised in declaration order, and `h`'s
    // initialiser calls `element()`, which takes the addresses of fields inside `p`.
    params::QuorleParams p;
    ControlHarness h;
    PadFixture() : h(element(), {232, 232}) {}
    // Gives x, y and the wheel three different parameters, so the address in a recorded gesture
    // tells which input produced it.
    tk::Element<ParamGesture> element() {
        wd::XyPad pad;
        pad.x_param = &p.fx.filter.cutoff;
        pad.y_param = &p.fx.filter.res;
        pad.x_label = "Cutoff";
        pad.y_label = "Resonance";
        pad.wheel_param = &p.fx.filter.mix;
        return wd::xy_pad_element(std::move(pad));
    }
    float x() const { return gestures::unmodulated_normalized(p.fx.filter.cutoff); }
    float y() const { return gestures::unmodulated_normalized(p.fx.filter.res); }
};

// The 16 px margin leaves a 200 x 100 plot from (26, 36). The centre case is x = (126 - 26) / 200
// = 0.5 and y = 1 - (86 - 36) / 100 = 0.5: y grows upwards, against the screen's direction. Points
// outside the plot clamp on each axis separately, so (400, -50) gives (1, 1).
TEST(XyPad, CursorMapping) {
    const tk::Rect b{10, 20, 232, 132};
    struct Case {
        tk::Point at;
        tk::Point want;
    };
    const Case cases[] = {
        {{26, 36}, {0, 1}},         // top-left inner corner
        {{226, 136}, {1, 0}},       // bottom-right inner corner
        {{12, 22}, {0, 1}},         // in the margin: the nearest edge
        {{126, 86}, {0.5f, 0.5f}},  // centre
        {{400, -50}, {1, 1}},
    };
    for (const Case& c : cases) {
        const tk::Point v = wd::xy_pad_map(b, c.at);
        EXPECT_NEAR(v.x, c.want.x, 1e-6) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(v.y, c.want.y, 1e-6) << c.at.x << "," << c.at.y;
    }
    // A pad smaller than its margins still has a plot of 1 x 1.
    EXPECT_EQ(wd::xy_pad_plot({0, 0, 20, 20}).width, 1.0f);
}

// An edit must begin for both parameters before a value is set, and both must end exactly once,
// even when the pointer has left the window. (16, 16) is the plot's top-left corner, hence 0 for
// cutoff and 1 for resonance.
TEST(XyPad, PressJumpsDragFollowsReleaseEndsBoth) {
    PadFixture f;
    f.h.move(16, 16);
    f.h.press();
    f.h.apply();
    EXPECT_TRUE(f.h.captured);
    const std::vector<G> press = f.h.take();
    // Fatal on failure, because the next checks index the first two gestures.
    ASSERT_GE(press.size(), 2u);
    EXPECT_EQ(press[0], (G{'b', &f.p.fx.filter.cutoff}));
    EXPECT_EQ(press[1], (G{'b', &f.p.fx.filter.res}));
    EXPECT_NEAR(f.x(), 0.0f, 1e-6);
    EXPECT_NEAR(f.y(), 1.0f, 1e-6);
    // x = (116 - 16) / 200 = 0.5 and y = 1 - (166 - 16) / 200 = 0.25. The `take()` below discards
    // the gestures of this move, so that the one after the release sees the two ends alone.
    f.h.move(116, 166);
    f.h.apply();
    f.h.take();
    EXPECT_NEAR(f.x(), 0.5f, 1e-5);
    EXPECT_NEAR(f.y(), 0.25f, 1e-5);
    // Released with the pointer outside the window (or synthesised by a lost pointer): both
    // edits end.
    f.h.send(tk::mouse::CursorLeft{});
    f.h.release();
    EXPECT_EQ(f.h.take(), (std::vector<G>{{'e', &f.p.fx.filter.cutoff}, {'e', &f.p.fx.filter.res}}));
    // With the drag over, a plain move must produce no gesture; a leftover drag state would show
    // up here.
    f.h.move(50, 50);
    EXPECT_TRUE(f.h.take().empty());
}

// With Shift held the press only begins the two edits and sets nothing. A jump would have put x at
// (50 - 16) / 200 = 0.17 at once.
TEST(XyPad, ShiftDragIsFineAndDoesNotJump) {
    PadFixture f;
    const float x0 = f.x(), y0 = f.y();
    f.h.modifiers(tk::keyboard::Modifiers::kShift);
    f.h.move(50, 100);
    f.h.press();
    EXPECT_EQ(f.h.take(), (std::vector<G>{{'b', &f.p.fx.filter.cutoff}, {'b', &f.p.fx.filter.res}}));
    f.h.move(150, 100);
    f.h.apply();
    // The pointer moved 100 of the plot's 200 px, which is 0.5 at normal speed; a fine drag takes
    // a tenth of it, 0.05. The y coordinate stayed at 100, so resonance keeps its value.
    EXPECT_NEAR(f.x(), x0 + 0.05f, 1e-4);
    EXPECT_NEAR(f.y(), y0, 1e-6);
    f.h.release();
}

// The second press at the same spot resets both axes. The first click is an ordinary one and
// already moves cutoff to (100 - 16) / 200 = 0.42, so its gestures are drained before the second
// press and only those of the reset are counted.
TEST(XyPad, DoubleClickResetsWithoutADrag) {
    PadFixture f;
    f.p.fx.filter.cutoff.set_normalized(0.9f);
    f.p.fx.filter.res.set_normalized(0.9f);
    f.h.move(100, 100);
    f.h.press();
    f.h.release();
    f.h.apply();
    f.h.take();
    f.h.press();
    f.h.apply();
    const std::vector<G> g = f.h.take();
    // Two resets (begin, set, end each) and no drag.
    EXPECT_EQ(std::count_if(g.begin(), g.end(), [](const G& x) { return x.kind == 'b'; }), 2);
    // The last gesture is an end, so no edit stays open after the reset.
    EXPECT_EQ(g.back().kind, 'e');
    EXPECT_FLOAT_EQ(f.p.fx.filter.cutoff.value(), f.p.fx.filter.cutoff.default_plain());
    // The button is still down here, as no release followed the second press. A move that gives no
    // gesture therefore proves that the double click did not start a drag.
    f.h.move(120, 120);
    EXPECT_TRUE(f.h.take().empty());
}

// The wheel acts on `wheel_param` while the pointer merely hovers, with no press. One line up adds
// 0.03 to the normalized value, and 40 pixels count as one line, so the scroll of -40 pixels
// brings 0.53 back to 0.5.
TEST(XyPad, WheelMovesTheMixByLinesOrPixels) {
    PadFixture f;
    f.p.fx.filter.mix.set_normalized(0.5f);
    f.h.move(100, 100);
    f.h.wheel_lines(1);
    f.h.apply();
    EXPECT_NEAR(f.p.fx.filter.mix.normalized_value(), 0.53f, 1e-5);
    f.h.take();
    f.h.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Pixels, 0, -40}});
    f.h.apply();
    EXPECT_NEAR(f.p.fx.filter.mix.normalized_value(), 0.5f, 1e-5);
}

// The readout is 80 wide and normally starts 18 right of the point: 100 + 18 = 118. At x = 250 it
// would end at 348, past the pad's 300, so it goes to the left. Vertically it starts 54 above the
// point, 150 - 54 = 96; at y = 30 that would be -24, so it drops to 16 below, 46.
TEST(XyPad, ReadoutFlipsNearTheEdges) {
    const tk::Rect b{0, 0, 300, 300};
    EXPECT_EQ(wd::xy_pad_readout_origin(b, {100, 150}, 80).x, 118);
    EXPECT_EQ(wd::xy_pad_readout_origin(b, {250, 150}, 80).x, 250 - 18 - 80);
    EXPECT_EQ(wd::xy_pad_readout_origin(b, {100, 150}, 80).y, 96);
    EXPECT_EQ(wd::xy_pad_readout_origin(b, {100, 30}, 80).y, 46);
}

// The height left for the square is h - 20 - 20 - 2 x 6, so 400 gives 348 and 152 gives 100. The
// side is the smallest of the width, that remainder and the cap, and never falls below 0. An
// infinite width or height sets no limit, and a NaN cap means no cap.
TEST(PanelColumn, Side) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        float w, h, max_side, want;
    };
    const Case cases[] = {
        {300, 400, 240, 240},  // r = 348, min(300, 348) capped
        {300, 40, 240, 0},     // no height left
        {inf, inf, 240, 240},  // unbounded
        {inf, 152, 240, 100},  // r = 100
        {300, 400, nan, 300},  // no cap
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel_column_side(c.w, c.h, 20, 20, 6, c.max_side), c.want) << c.w << " x " << c.h;
}

// The second argument is the entry to leave out. The choices that remain keep their index in the
// full target list, so "Mix" is second in the list yet still carries 2; using the position in the
// shortened list would pick the wrong target. An index that matches no entry, such as 99, removes
// nothing.
TEST(PadAxisPickers, OptionsLeaveOutTheOtherAxis) {
    params::QuorleParams p;
    const std::vector<kp::FxPadTarget> targets = kp::fx_pad_targets(p.fx, FxKind::Distortion);
    const std::vector<PadChoice> x = pad_target_choices(targets, 1);
    ASSERT_EQ(x.size(), targets.size() - 1);
    for (const PadChoice& c : x) EXPECT_NE(c.index, 1u);
    EXPECT_EQ(x[0], (PadChoice{"Drive", 0}));
    EXPECT_EQ(x[1], (PadChoice{"Mix", 2}));
    EXPECT_EQ(pad_target_choices(targets, 99).size(), targets.size());
}

TEST(PadAxisPickers, ShownValueIsLiveOnlyForModulationTargets) {
    params::QuorleParams p;
    p.fx.dist.drive.set_normalized(0.2f);
    p.fx.dist.bias.set_normalized(0.3f);
    const std::vector<kp::FxPadTarget> targets = kp::fx_pad_targets(p.fx, FxKind::Distortion);
    // Answers 0.8 for whatever target it is asked about, so Bias showing its stored 0.3 proves
    // that a parameter without a modulation target ignores the lookup. A null lookup falls back to
    // the stored value too.
    const LiveLookup live = [](FxModTarget) { return std::optional<float>(0.8f); };
    EXPECT_FLOAT_EQ(pad_target_shown(targets[0], live), 0.8f);  // Drive, target 3
    EXPECT_FLOAT_EQ(pad_target_shown(targets[3], live), 0.3f);  // Bias, no target
    EXPECT_FLOAT_EQ(pad_target_shown(targets[0], nullptr), 0.2f);
}

TEST(PadAxisPickers, AnIndexOutsideTheListIsReportedAndDoesNotStopTheEditor) {
    params::QuorleParams p;
    std::vector<std::string> reports;
    // The sink holds a reference to the local `reports`, so it has to be cleared before the test
    // returns. The bad index 7 must give exactly one report and still a usable element.
    gestures::set_violation_sink([&](std::string_view m) { reports.emplace_back(m); });
    const std::vector<kp::FxPadTarget> targets = kp::fx_pad_targets(p.fx, FxKind::Filter);
    GestureElement e = pad_axis_picker(targets, nullptr, kPanelAccent, {}, p.fx.pads[0].x, 7, 1, "X");
    EXPECT_TRUE(bool(e));
    EXPECT_EQ(reports.size(), 1u);
    gestures::set_violation_sink(nullptr);
}

// A model index outside 0 to count - 1 falls back to the first model. The set-once mappers send
// the index divided by the highest index: 2 of four models is 2/3, 1 of three is 0.5, and a
// range's maximum is 1.
TEST(PanelChoices, ModelListsSyncAndSetOnce) {
    params::QuorleParams p;
    EXPECT_EQ(model_choice(2, 4), 2);
    EXPECT_EQ(model_choice(7, 3), 0);
    EXPECT_EQ(model_choice(-1, 4), 0);
    // "Tape" of the four delay models, "Hall" of the three reverb models.
    EXPECT_FLOAT_EQ(gestures::set_enum_once(p.fx.delay.type)(2).value, 2.0f / 3.0f);
    EXPECT_EQ(gestures::set_enum_once(p.fx.delay.type)(2).kind, gestures::GestureKind::SetOnce);
    EXPECT_EQ(gestures::set_enum_once(p.fx.delay.type)(2).param.kind, bridge::params::ParamKind::Enum);
    EXPECT_FLOAT_EQ(gestures::set_enum_once(p.fx.reverb.type)(1).value, 0.5f);
    EXPECT_FLOAT_EQ(gestures::set_int_once(p.fx.pads[1].y)(p.fx.pads[1].y.range().max).value, 1.0f);

    // Free: the press picks "1/4"; synced at any division: back to the free rate.
    p.fx.chorus.sync.set_plain(0);
    // Sync value 0 is the free rate and leaves the button unlit; any other value lights it. A
    // press therefore toggles between 0 and division 5, and returning from division 12 does not
    // remember it.
    EXPECT_FALSE(sync_is_lit(p.fx.chorus.sync));
    EXPECT_FLOAT_EQ(sync_press_gesture(p.fx.chorus.sync).value, p.fx.chorus.sync.range().normalize(5));
    p.fx.chorus.sync.set_plain(12);
    EXPECT_TRUE(sync_is_lit(p.fx.chorus.sync));
    EXPECT_FLOAT_EQ(sync_press_gesture(p.fx.chorus.sync).value, 0.0f);
}

TEST(PanelChoices, SyncButtonFace) {
    const tk::Color accent = kPanelAccent;
    // Whether the face is inverted: darker at the top than at the bottom.
    auto inverted = [](const tk::ButtonStyle& s) {
        // `std::get` throws if the background is not a linear gradient. The red channel of the two
        // stops stands in for brightness.
        const auto& g = std::get<tk::LinearGradient>(*s.background);
        return g.stops[0].color.r < g.stops[1].color.r;
    };
    // A lit button looks the same as one held down: inverted face and no shadow. Hovering must not
    // raise a lit button again, while an unlit one at rest keeps its shadow.
    const tk::ButtonStyle lit = small_button_style({accent, true}, tk::ButtonStatus::Active);
    const tk::ButtonStyle unlit = small_button_style({accent, false}, tk::ButtonStatus::Active);
    const tk::ButtonStyle pressed = small_button_style({accent, false}, tk::ButtonStatus::Pressed);
    EXPECT_EQ(lit.text_color, accent);
    EXPECT_EQ(lit.shadow.color.a, 0.0f);
    EXPECT_GT(unlit.shadow.color.a, 0.0f);
    EXPECT_TRUE(inverted(lit));
    EXPECT_TRUE(inverted(small_button_style({accent, true}, tk::ButtonStatus::Hovered)));
    EXPECT_FALSE(inverted(unlit));
    EXPECT_TRUE(inverted(pressed));
    EXPECT_EQ(pressed.shadow.color.a, 0.0f);
}

TEST(EffectPanel, ShownValueFollowsTheLiveModulation) {
    params::QuorleParams p;
    p.fx.filter.cutoff.set_normalized(0.25f);
    EXPECT_FLOAT_EQ(shown_plain(p.fx.filter.cutoff, 0, nullptr), p.fx.filter.cutoff.value());
    const LiveLookup none = [](FxModTarget) { return std::optional<float>{}; };
    EXPECT_FLOAT_EQ(shown_plain(p.fx.filter.cutoff, 0, none), p.fx.filter.cutoff.value());
    // Answers for target 0 alone, in normalized units, so the shown value has to pass through
    // `plain_of`. Without a lookup, without an answer, or with `kNoModTarget`, the stored value is
    // shown.
    const LiveLookup live = [](FxModTarget t) { return t == 0 ? std::optional<float>(0.75f) : std::nullopt; };
    EXPECT_FLOAT_EQ(shown_plain(p.fx.filter.cutoff, 0, live), float(p.fx.filter.cutoff.plain_of(0.75f)));
    EXPECT_FLOAT_EQ(shown_plain(p.fx.filter.cutoff, kNoModTarget, live), p.fx.filter.cutoff.value());
}

TEST(EffectPanel, EveryKnobGoesThroughTheOneBuilderWithItsTarget) {
    params::QuorleParams p;
    struct Want {
        FxKind kind;
        std::vector<FxModTarget> targets;  // in control order
    };
    const Want wants[] = {
        {FxKind::Filter, {0, 1}},       {FxKind::Distortion, {3, 4}}, {FxKind::Chorus, {6, 7}},
        {FxKind::Flanger, {9, 10, 11}}, {FxKind::Delay, {13, 14}},    {FxKind::Reverb, {16, 17}},
        {FxKind::EQ, {19, 20, 21, 22}}, {FxKind::Rotary, {}},
    };
    for (const Want& w : wants) {
        std::vector<FxModTarget> seen;
        // Records each target while `effect_panel` runs and still returns a real knob, so the
        // panel is built as usual. The comparison below is ordered: a knob moved within its panel,
        // or given another's target, fails. Rotary's empty list means that it sends no knob
        // through the builder.
        const KnobBuilder<ParamGesture> builder = [&](FxModTarget t, wd::Knob k) {
            seen.push_back(t);
            return wd::knob_element(std::move(k));
        };
        tk::Element<ParamGesture> panel = effect_panel<ParamGesture>(w.kind, p.fx, kPanelAccent, builder, nullptr,
                                                                     [](ParamGesture g) { return g; }, nullptr, {});
        EXPECT_TRUE(bool(panel));
        EXPECT_EQ(seen, w.targets) << int(w.kind);
    }
}

}  // namespace
}  // namespace quorle::pallidor::panels
