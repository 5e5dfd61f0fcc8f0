// The keyboard split strip: its builders, split_x and the handles' places as tables, the zones
// the root view builds from Split and Lower Split, handle drags and channel chips through the
// gestures they emit (with the End of a drag that the widget's drop or a lost capture ends),
// and offscreen renders at both scales.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pallidor/src/widgets/zone_bar.hpp"
#include "src/editor/split_strip.hpp"
#include "src/editor/ui_scale.hpp"
#include "src/params/quorle_params.hpp"
#include "tests/unit/editor_gesture_support.hpp"
#include "tests/unit/editor_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::pallidor::widgets {
namespace {

namespace tk = quorle::toolkit;
namespace mouse = tk::mouse;
using bridge::params::IntParam;
using bridge::params::IntRange;
using test_support::compact;
using test_support::CursorPlatform;
using test_support::G;

// 24..96 over 860 px: white keys 20 wide, black keys 12.
constexpr tk::Rect kBounds{0, 0, 860, 24};

TEST(ZoneBarBuilders, OrderTheirNotesAndKeepListOrder) {
    const ZoneBar a = zone_bar_new(96, 24);
    EXPECT_EQ(a.lo, 24);
    EXPECT_EQ(a.hi, 96);
    EXPECT_EQ(a.height, 24.0f);
    EXPECT_TRUE(a.zones.empty() && a.handles.empty());

    const Zone z = key_zone(60, 48, "Lower");
    EXPECT_EQ(z.low, 48);
    EXPECT_EQ(z.high, 60);
    EXPECT_FALSE(z.subtitle || z.channel || z.colour || z.subtitle_emphasis);

    IntParam s("Split", 48, IntRange{36, 49}), l("Lower Split", 36, IntRange{36, 84});
    const ZoneBar b =
        with_handle(with_handle(with_zone(with_zone(a, key_zone(24, 47, "Pedals")), z), s, std::nullopt), l, 36);
    ASSERT_EQ(b.zones.size(), 2u);
    EXPECT_EQ(b.zones[0].label, "Pedals");
    ASSERT_EQ(b.handles.size(), 2u);
    EXPECT_EQ(b.handles[0].param, &s);
    EXPECT_EQ(b.handles[0].has_off, 0u);
    EXPECT_EQ(b.handles[1].has_off, 1u);
    EXPECT_EQ(b.handles[1].off_value, 36);
}

TEST(ZoneBarGeometry, SplitXSitsOnTheBoundaryBelowTheNote) {
    const KeyboardGeometry g = zone_bar_geometry(zone_bar_new(24, 96), kBounds);
    struct Case {
        int v;
        float x;
    };
    for (const Case& c : std::vector<Case>{
             {24, 0},    // the lowest note: its own left edge
             {29, 60},   // F above E: both white, the shared edge
             {36, 140},  // C above B
             {25, 17},   // C#: between its left edge (14) and C's right edge (20)
             {26, 23},   // D: between its left edge (20) and C#'s right edge (26)
             {96, 840},  // the highest note
         }) {
        EXPECT_FLOAT_EQ(split_x(g, c.v), c.x) << c.v;
    }
    // The nearest boundary to a cursor x: the first of two equal distances wins.
    EXPECT_EQ(nearest_split(g, 59), 29);
    EXPECT_EQ(nearest_split(g, -100), 25);
    EXPECT_EQ(nearest_split(g, 2000), 96);
    EXPECT_EQ(nearest_split(zone_bar_geometry(zone_bar_new(60, 60), kBounds), 300), 60) << "a single note";
    EXPECT_EQ(note_label(key_zone(24, 47, "")), "C1\u2013B2");
}

// The root view's strip over real parameters.
class SplitStripTest : public ::testing::Test {
protected:
    ZoneBar strip(int split, int lower) {
        params.split.set_plain(split);
        params.lsplit.set_plain(lower);
        return editor::split_strip(params);
    }
    params::QuorleParams params;
};

TEST_F(SplitStripTest, ZonesFollowSplitAndLowerSplit) {
    struct Z {
        std::string label;
        int low, high;
        const IntParam* channel;
        std::string prefix;
    };
    struct Case {
        int split, lower;
        std::vector<Z> zones;
    };
    IntParam* pedal = &params.pedal_ch;
    IntParam* lower = &params.lower_ch;
    for (const Case& c : std::vector<Case>{
             {48, 36, {{"Pedals", 24, 47, pedal, ""}, {"Upper", 48, 96, lower, "\u00b7 lower on"}}},
             {48, 60, {{"Pedals", 24, 47, pedal, ""}, {"Lower", 48, 59, lower, ""}, {"Upper", 60, 96, nullptr, ""}}},
             {36, 84, {{"Pedals", 24, 35, pedal, ""}, {"Lower", 36, 83, lower, ""}, {"Upper", 84, 96, nullptr, ""}}},
             {49, 50, {{"Pedals", 24, 48, pedal, ""}, {"Lower", 49, 49, lower, ""}, {"Upper", 50, 96, nullptr, ""}}},
             {49, 45, {{"Pedals", 24, 48, pedal, ""}, {"Upper", 49, 96, lower, "\u00b7 lower on"}}},
         }) {
        const ZoneBar bar = strip(c.split, c.lower);
        EXPECT_EQ(bar.lo, 24);
        EXPECT_EQ(bar.hi, 96);
        ASSERT_EQ(bar.zones.size(), c.zones.size()) << c.split << "/" << c.lower;
        for (std::size_t i = 0; i < c.zones.size(); ++i) {
            const Zone& z = bar.zones[i];
            const Z& want = c.zones[i];
            EXPECT_EQ(z.label, want.label);
            EXPECT_EQ(z.low, want.low) << want.label;
            EXPECT_EQ(z.high, want.high) << want.label;
            EXPECT_EQ(z.channel ? z.channel->param : nullptr, want.channel) << want.label;
            if (z.channel) {
                EXPECT_EQ(z.channel->prefix, want.prefix);
            }
            EXPECT_EQ(z.subtitle.has_value(), want.label == "Upper");
            if (z.subtitle) {
                EXPECT_EQ(*z.subtitle, "main channel");
            }
        }
        EXPECT_EQ(bar.zones[0].colour, (tk::Color{1.0f, 0.5411765f, 0.23921569f, 1.0f}));
        EXPECT_FALSE(bar.zones.back().colour) << "Upper has no colour of its own";
        ASSERT_EQ(bar.handles.size(), 2u);
        EXPECT_EQ(bar.handles[0].param, &params.split);
        EXPECT_EQ(bar.handles[0].has_off, 0u);
        EXPECT_EQ(bar.handles[1].param, &params.lsplit);
        EXPECT_EQ(bar.handles[1].has_off, 1u);
        EXPECT_EQ(bar.handles[1].off_value, 36);
    }
}

TEST_F(SplitStripTest, HandlesSitAtTheirSplitOrParkBesideTheOneBefore) {
    struct Case {
        int split, lower;
        float split_x, lower_x;
        bool lower_active;
    };
    for (const Case& c : std::vector<Case>{
             {48, 36, 280, 292, false},  // Lower Split off: 12 px right of Split
             {48, 44, 280, 292, false},  // below Split: parked too
             {48, 48, 280, 292, false},  // on Split
             {48, 60, 280, 420, true},   // above: at its own split
             {36, 84, 140, 700, true},
         }) {
        const ZoneLayout l = zone_bar_layout_zones(strip(c.split, c.lower), kBounds);
        ASSERT_EQ(l.handles.size(), 2u);
        EXPECT_FLOAT_EQ(l.handles[0].x, c.split_x);
        EXPECT_TRUE(l.handles[0].active);
        EXPECT_FLOAT_EQ(l.handles[1].x, c.lower_x) << c.split << "/" << c.lower;
        EXPECT_EQ(l.handles[1].active, c.lower_active) << c.split << "/" << c.lower;
    }
    // A zone's text keeps 10 px clear of a parked handle near its start.
    const ZoneLayout parked = zone_bar_layout_zones(strip(48, 36), kBounds);
    EXPECT_FLOAT_EQ(zone_text_start(parked, 282), 302);
    EXPECT_FLOAT_EQ(zone_text_start(parked, 2), 10) << "far from the handles: 8 px in";
}

TEST_F(SplitStripTest, ChipsShowWhereTheirTextFitsInTheZone) {
    const ZoneLayout l = zone_bar_layout_zones(strip(48, 72), kBounds);
    ASSERT_EQ(l.chips.size(), 3u);
    ASSERT_TRUE(l.chips[0]) << "the Pedals chip";
    ASSERT_TRUE(l.chips[1]) << "the Lower chip, in two octaves";
    EXPECT_FALSE(l.chips[2]) << "Upper has no channel while Lower exists";
    EXPECT_FLOAT_EQ(l.chips[0]->y, (24 - 3) / 2.0f - 8);
    EXPECT_FLOAT_EQ(l.chips[0]->height, 16);
    EXPECT_FLOAT_EQ(l.chips[0]->width, 6.6f * 4 + 26) << "\"Ch 3\"";
    EXPECT_GT(l.chips[0]->x, 8 + 20) << "after the label and the note range";
    EXPECT_LE(l.chips[0]->right(), 280 - 2 - 8);

    // One octave of Lower leaves no room for its chip after the label and the note range: the
    // chip is neither drawn nor hit.
    const ZoneBar narrow = strip(48, 60);
    const ZoneLayout n = zone_bar_layout_zones(narrow, kBounds);
    EXPECT_FALSE(n.chips[1]);
    EXPECT_EQ(zone_bar_hit(narrow, n, kBounds, {400, 12}).kind, ZoneHoverKind::None);
}

// Drives zone_bar_update as the toolkit does, with a platform that takes dropped edits' Ends.
class ZoneBarUpdateTest : public SplitStripTest {
protected:
    bool send(const ZoneBar& bar, const tk::Event& e) {
        tk::Shell<gestures::ParamGesture> shell(out, &platform);
        zone_bar_update(bar, *state, e, kBounds, cursor, shell);
        return shell.is_event_captured();
    }
    bool move(const ZoneBar& bar, float x, float y = 12) {
        cursor = tk::Cursor::at({x, y});
        return send(bar, mouse::CursorMoved{{x, y}});
    }
    bool press(const ZoneBar& bar) { return send(bar, mouse::ButtonPressed{mouse::Button::Left}); }
    bool release(const ZoneBar& bar) { return send(bar, mouse::ButtonReleased{mouse::Button::Left}); }
    bool wheel(const ZoneBar& bar, float dy) {
        return send(bar, mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Lines, 0, dy}});
    }
    std::vector<G> take() {
        auto g = compact(out);
        out.clear();
        return g;
    }
    // Applies the Sets the way the host would, so the next view reads the new values.
    void apply() {
        for (const auto& g : out)
            if (g.kind == gestures::GestureKind::Set) g.param.param->set_normalized(g.value);
    }

    CursorPlatform platform;
    std::vector<gestures::ParamGesture> out;
    std::unique_ptr<ZoneBarState> state = std::make_unique<ZoneBarState>();
    tk::Cursor cursor;
};

TEST_F(ZoneBarUpdateTest, DraggingSplitSetsTheNearestNoteOnceAndEndsAtTheRelease) {
    const ZoneBar bar = strip(48, 36);
    const float n43 = params.split.normalized_of(43), n44 = params.split.normalized_of(44);
    move(bar, 280);  // on Split
    EXPECT_TRUE(press(bar));
    EXPECT_TRUE(state->dragging);
    EXPECT_TRUE(move(bar, 223));  // G2's boundary, a quarter of a black key right of F/G: 43
    apply();
    move(bar, 225);  // still 43, which the parameter now holds: no second Set
    move(bar, 236);  // nearer G#2's boundary (237): 44
    EXPECT_TRUE(release(bar));
    EXPECT_EQ(take(),
              (std::vector<G>{
                  {'b', &params.split}, {'s', &params.split, n43}, {'s', &params.split, n44}, {'e', &params.split}}));
    EXPECT_FALSE(state->dragging);
    EXPECT_FALSE(release(bar)) << "a release without a drag is not ours";
}

TEST_F(ZoneBarUpdateTest, SplitHasNoLowerLimitButItsOwnRange) {
    const ZoneBar bar = strip(48, 36);
    move(bar, 280);
    press(bar);
    move(bar, 30);  // note 26, below Split's lowest value: the parameter's own clamp, 36
    release(bar);
    EXPECT_EQ(take(), (std::vector<G>{{'b', &params.split}, {'s', &params.split, 0.0f}, {'e', &params.split}}));
}

TEST_F(ZoneBarUpdateTest, LowerSplitDraggedOntoSplitTakesItsOffValue) {
    const ZoneBar bar = strip(48, 60);
    move(bar, 420);  // Lower Split at 60
    press(bar);
    move(bar, 200);  // below Split
    apply();
    move(bar, 281);  // onto Split (48): off as well, which it already is
    release(bar);
    EXPECT_EQ(take(), (std::vector<G>{{'b', &params.lsplit}, {'s', &params.lsplit, 0.0f}, {'e', &params.lsplit}}));
    // From its parked place it is grabbed 12 px right of Split and dragged up.
    const ZoneBar parked = strip(48, 36);
    move(parked, 292);
    press(parked);
    move(parked, 420);
    release(parked);
    EXPECT_EQ(take(), (std::vector<G>{{'b', &params.lsplit},
                                      {'s', &params.lsplit, params.lsplit.normalized_of(60)},
                                      {'e', &params.lsplit}}));
}

TEST_F(ZoneBarUpdateTest, EveryWayADragEndsSendsItsEnd) {
    const ZoneBar bar = strip(48, 36);
    // A move without a position sets nothing; the lost capture's release ends the edit.
    move(bar, 280);
    press(bar);
    cursor = tk::Cursor::unavailable();
    send(bar, mouse::CursorMoved{{0, 0}});
    release(bar);
    EXPECT_EQ(take(), (std::vector<G>{{'b', &params.split}, {'e', &params.split}}));
    // The state dropped mid-drag (the window closes): the End goes to the editor directly.
    move(bar, 280);
    press(bar);
    state.reset();
    EXPECT_EQ(take(), (std::vector<G>{{'b', &params.split}}));
    ASSERT_EQ(platform.dropped_ends.size(), 1u);
    EXPECT_EQ(platform.dropped_ends[0].param, &params.split);
}

TEST_F(ZoneBarUpdateTest, ChipClicksWrapAndTheWheelStops) {
    params.pedal_ch.set_plain(0);  // "Off", the lowest channel
    const ZoneBar bar = strip(48, 60);
    const tk::Rect chip = *zone_bar_layout_zones(bar, kBounds).chips[0];
    const float left = chip.x + 2, right = chip.right() - 2, y = chip.y + 8;
    IntParam* ch = &params.pedal_ch;

    move(bar, left, y);
    EXPECT_EQ(state->hover, (ZoneHover{ZoneHoverKind::Chip, 0}));
    EXPECT_TRUE(press(bar));
    EXPECT_EQ(take(), (std::vector<G>{{'b', ch}, {'s', ch, 1.0f}, {'e', ch}})) << "Off wraps to channel 16";
    EXPECT_TRUE(wheel(bar, -1));
    EXPECT_EQ(take(), (std::vector<G>{{'b', ch}, {'e', ch}})) << "the wheel stops at the lowest";
    EXPECT_TRUE(wheel(bar, 2));
    EXPECT_EQ(take(), (std::vector<G>{{'b', ch}, {'s', ch, 1.0f / 16}, {'e', ch}}));
    params.pedal_ch.set_plain(16);
    move(bar, right, y);
    press(bar);
    EXPECT_EQ(take(), (std::vector<G>{{'b', ch}, {'s', ch, 0.0f}, {'e', ch}})) << "16 wraps to Off";
    move(bar, 600, y);
    EXPECT_FALSE(wheel(bar, 1)) << "a wheel off the chips is not ours";
    EXPECT_TRUE(out.empty());
}

TEST(ZoneChannelStep, WrapsOrClampsAndNeverSetsWhenNothingChanges) {
    IntParam ch("Channel", 0, IntRange{0, 16});
    IntParam fixed("Fixed", 5, IntRange{5, 5});
    struct Case {
        IntParam* param;
        int value, step;
        bool wrap;
        std::optional<float> set;  // the normalized Set, if any
    };
    for (const Case& c : std::vector<Case>{
             {&ch, 0, -1, true, 1.0f},           // Off wraps to 16
             {&ch, 16, 1, true, 0.0f},           // 16 wraps to Off
             {&ch, 0, -1, false, std::nullopt},  // the wheel stops at the lowest
             {&ch, 16, 1, false, std::nullopt},  // and at the highest
             {&ch, 7, 1, false, 0.5f},
             {&fixed, 5, 1, true, std::nullopt},  // a one-value range: Begin and End only
             {&fixed, 5, -1, false, std::nullopt},
         }) {
        c.param->set_plain(c.value);
        ZoneBar bar = zone_bar_new(24, 96);
        Zone z = key_zone(24, 96, "All");
        z.channel = ZoneChannel{"", c.param};
        bar = with_zone(std::move(bar), std::move(z));
        std::vector<gestures::ParamGesture> out;
        tk::Shell<gestures::ParamGesture> shell(out);
        step_zone_channel(bar, 0, c.step, c.wrap, shell);
        std::vector<G> want{{'b', c.param}};
        if (c.set) want.push_back({'s', c.param, *c.set});
        want.push_back({'e', c.param});
        EXPECT_EQ(compact(out), want) << c.param->name() << " " << c.value << (c.wrap ? " wrap " : " clamp ") << c.step;
        out.clear();
        step_zone_channel(bar, 1, 1, true, shell);
        EXPECT_TRUE(out.empty()) << "a zone index past the end does nothing";
    }
}

TEST_F(ZoneBarUpdateTest, HoverAndPointerShapes) {
    const ZoneBar bar = strip(48, 36);
    move(bar, 283);
    EXPECT_EQ(state->hover, (ZoneHover{ZoneHoverKind::Handle, 0}));
    EXPECT_EQ(zone_bar_mouse_interaction(bar, *state, kBounds, cursor), mouse::Interaction::ResizingHorizontally);
    move(bar, 600);
    EXPECT_EQ(state->hover, ZoneHover{});
    EXPECT_EQ(zone_bar_mouse_interaction(bar, *state, kBounds, cursor), mouse::Interaction::None);
    move(bar, 283, 30);
    EXPECT_EQ(state->hover, ZoneHover{}) << "below the strip";
}

TEST_F(SplitStripTest, RendersZonesHandlesAndChipsAtBothScales) {
    params.split.set_plain(48);
    for (const int lower : {36, 72}) {
        params.lsplit.set_plain(lower);
        for (const float scale : {1.0f, 1.75f}) {
            auto view = zone_bar_element(editor::split_strip(params));
            const tk::Image img = tk::render_offscreen(view, {894, 24}, scale);
            img.write_png(::testing::TempDir() + "editor_zone_bar_" + std::to_string(lower) + "_" +
                          std::to_string(int(scale * 100)) + ".png");
            auto at = [&](float x, float y) { return img.pixel(int(x * scale), int(y * scale)); };
            const tk::Color felt = at(600, 22.5f);
            EXPECT_NEAR(felt.r, 0.29f, 0.03f) << "the felt strip under Upper";
            const tk::Color pedal_strip = at(100, 22.5f);
            EXPECT_GT(pedal_strip.r, felt.r + 0.05f) << "the Pedals colour in the felt";
            // The Split handle: a light bar on the dark body.
            const float sx = 14 * (894.0f / 43);  // C3, Split's note
            EXPECT_GT(at(sx, 10).r, 0.4f) << lower;
            // Text is drawn in the Pedals zone.
            int bright = 0;
            for (float x = 8; x < 200; x += 1.0f / scale)
                if (at(x, 10.5f).r > 0.5f) ++bright;
            EXPECT_GT(bright, 5);
        }
    }
}

}  // namespace
}  // namespace quorle::pallidor::widgets

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;

// The whole editor at UI scale 1.0 (900 x 580) and 1.75 (1575 x 1015): under the page, the
// strip's felt and its Split handle, and the keyboard's keys at the bottom.
TEST(RootViewStrip, StripAndKeyboardSitUnderThePageAtBothUiScales) {
    testing::ProgramFixture f;
    for (const tk::Size size : {tk::Size{900, 580}, tk::Size{1575, 1015}}) {
        QuorleGui s = f.make();
        s.window = size;
        auto view = EditorApp::view(s);
        const tk::Image img = tk::render_offscreen(view, size);
        img.write_png(::testing::TempDir() + "editor_root_" + std::to_string(int(size.width)) + ".png");
        const float width = size.width - 6, white = width / 43;
        const float keys_top = size.height - 3 - 48, strip_top = keys_top - 3 - 24;
        const tk::Color felt = img.pixel(int(3 + width * 0.8f), int(strip_top + 22));
        EXPECT_NEAR(felt.r, 0.29f, 0.03f) << size.width;
        EXPECT_GT(img.pixel(int(3 + 14 * white), int(strip_top + 8)).r, 0.4f) << "the Split handle at C3";
        EXPECT_GT(img.pixel(int(3 + 21.3f * white), int(keys_top + 35)).r, 0.6f) << "a natural key";
    }
}

// scaled_view builds the whole tree at the scale of the size it is given and leaves the
// thread's cell as it found it: the header's scaled padding (12 at 1.0, 18 at 1.5) moves the
// title right, and the cell still holds its odd value afterwards.
TEST(ScaledView, BuildsAtTheScaleOfItsSizeAndPutsTheCellBack) {
    testing::ProgramFixture f;
    QuorleGui s = f.make();
    ui_scale_cell() = 1.3f;
    auto first_lit_column = [&](tk::Size size) {
        auto view = scaled_view(s, size);
        EXPECT_FLOAT_EQ(ui_scale_cell(), 1.3f);
        const tk::Image img = tk::render_offscreen(view, size);
        for (int x = 0; x < 100; ++x)
            for (int y = 10; y < 34; ++y)
                if (img.pixel(x, y).r > 0.5f) return x;
        return -1;
    };
    const int at_1 = first_lit_column({900, 580});
    const int at_1_5 = first_lit_column({1350, 870});
    EXPECT_EQ(at_1_5 - at_1, 6) << at_1 << " " << at_1_5;
    ui_scale_cell() = 1.0f;
}

}  // namespace
}  // namespace quorle::editor
