// The drawbar, the slider, the toggle button, the tab switch and the segmented selector: what
// a press, a drag and a reset send, the sizes and hit zones their layouts give, and the
// disabled paths.
#include <gtest/gtest.h>

#include <memory>

#include "editor_gesture_support.hpp"
#include "pallidor/src/widgets/drawbar.hpp"
#include "pallidor/src/widgets/segmented.hpp"
#include "pallidor/src/widgets/slider.hpp"
#include "pallidor/src/widgets/tab_switch.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"

namespace {

using namespace quorle::pallidor;
namespace tk = quorle::toolkit;
using bridge::params::BoolParam;
using bridge::params::EnumParam;
using bridge::params::FloatParam;
using bridge::params::FloatRange;
using bridge::params::IntParam;
using bridge::params::IntRange;
using test_support::ControlHarness;
using test_support::G;

// A drawbar 26 x 128: the slot runs from y 6 to y 106 (100 px).
struct DrawbarWidget : ::testing::Test {
    // The second argument is the default as well as the start value, so a reset gives 8, which is
    // 1.0 when normalised.
    IntParam bar{"Drawbar", 8, IntRange{0, 8}};
    // Declared after bar, because members are built in order and destroyed in reverse. The element
    // holds bar's address and must not outlive it.
    ControlHarness h{widgets::drawbar_element({.param = &bar, .label = "8'", .bar_colour = {0.93f, 0.92f, 0.89f, 1}}),
                     tk::Size{26, 128}};
    // A full click at the slot's middle. The move comes first, so that the press lands at y. apply
    // changes the parameter but leaves the gestures in place, and take then returns them all and
    // empties the list for the next click.
    std::vector<G> click_at(float y) {
        h.move(13, y);
        h.press();
        h.apply();
        h.release();
        return h.take();
    }
};

TEST_F(DrawbarWidget, PressJumpsToThePointerAlongTheSlot) {
    struct Case {
        float y;
        std::int32_t step;
    };
    // The step is the place along the slot times 8, rounded. y 30 is 24 px down, 0.24 of the slot
    // or 1.92, so step 2. y 0 and y 127 lie outside the slot and are held at its ends.
    for (const Case c : {Case{6, 0}, Case{106, 8}, Case{56, 4}, Case{0, 0}, Case{127, 8}, Case{30, 2}}) {
        bar.set_plain(c.step == 0 ? 8 : 0);       // start elsewhere
        h.tree = tk::make_tree(h.view.widget());  // a fresh state: every press a single click
        click_at(c.y);
        EXPECT_EQ(bar.value(), c.step) << c.y;
    }
}

TEST_F(DrawbarWidget, DoubleClickJumpsThenResetsAndATripleClickDrags) {
    bar.set_plain(3);
    // The widget state is kept across these three lines, so they count as the first, second and
    // third click of one series. The first moves step 3 to step 4, which is 0.5.
    EXPECT_EQ(click_at(56), (std::vector<G>{{'b', &bar}, {'s', &bar, 0.5f}, {'e', &bar}}));
    // The pointer's place is already step 4, so the jump has nothing to send and the only Set is
    // the reset.
    EXPECT_EQ(click_at(56), (std::vector<G>{{'b', &bar}, {'s', &bar, 1.0f}, {'e', &bar}}));  // default 8
    EXPECT_EQ(click_at(56), (std::vector<G>{{'b', &bar}, {'s', &bar, 0.5f}, {'e', &bar}}));
}

TEST_F(DrawbarWidget, CtrlClickResetsWithoutADrag) {
    bar.set_plain(2);
    h.modifiers(tk::keyboard::Modifiers::kCtrl);
    // The pointer's place would be step 2, so a Set of 1.0 can only be the reset. Because click_at
    // applies it, the next click finds the default already there and sends Begin and End alone.
    EXPECT_EQ(click_at(30), (std::vector<G>{{'b', &bar}, {'s', &bar, 1.0f}, {'e', &bar}}));
    h.modifiers(tk::keyboard::Modifiers::kCtrl);
    EXPECT_EQ(click_at(30), (std::vector<G>{{'b', &bar}, {'e', &bar}}));  // already at the default
}

TEST_F(DrawbarWidget, ShiftDragHoldsThePointerAndMovesATenth) {
    bar.set_plain(0);
    h.modifiers(tk::keyboard::Modifiers::kShift);
    h.move(13, 20);
    // With Shift held the press must not jump. y 20 is 0.14 of the slot, which an ordinary press
    // would turn into step 1 and so spoil the sum below.
    h.press();
    EXPECT_EQ(h.interaction(), tk::mouse::Interaction::Hidden);
    for (int i = 0; i < 25; ++i) {  // 250 px down = 0.25 of the range = step 2
        // Each round moves 10 px and then plays the pointer being put back, which is why 25 warps
        // are expected. The moves back must add nothing to the travel.
        h.move(13, 30);
        h.apply();
        h.move(13, 20);
    }
    h.release();
    EXPECT_EQ(bar.value(), 2);
    // The cursor is hidden once and shown once for the whole drag, not once for each move.
    EXPECT_EQ(h.platform.hides, 1);
    EXPECT_EQ(h.platform.shows, 1);
    EXPECT_EQ(h.platform.warps.size(), 25u);
}

TEST(DrawbarLayout, TrackPositions) {
    const tk::Rect b{0, 0, 26, 128};
    EXPECT_EQ(widgets::drawbar_track_position(b, 6), 0.0f);
    EXPECT_EQ(widgets::drawbar_track_position(b, 106), 1.0f);
    // A height of 20 leaves no room for a slot, and the answer must be 0 and not the result of
    // dividing by zero.
    EXPECT_EQ(widgets::drawbar_track_position({0, 0, 26, 20}, 10), 0.0f);  // a slot of no length
    EXPECT_EQ(widgets::drawbar_geometry(b, 0.5f).cap_y, 56.0f);
}

TEST(SliderWidget, DisabledSliderIgnoresPressesAndEndsARunningDrag) {
    FloatParam amount{"Amount", 0.0f, FloatRange::linear(-1.0f, 1.0f)};
    ControlHarness h{widgets::slider_element({.param = &amount}), tk::Size{112, 12}};
    h.move(6, 6);  // the track's left end: -1
    h.press();
    h.apply();
    EXPECT_EQ(amount.value(), -1.0f);
    // The slider is swapped for a disabled one in the middle of a drag. The widget state survives
    // the rebuild, so the drag that is still open can be closed.
    h.rebuild(widgets::slider_element({.param = &amount, .disabled = true}));
    h.move(50, 6);
    const auto g = h.take();
    // The list still holds the gestures of the press, so only the last one is checked. The host
    // was sent a Begin and must get its End even though the slider is now disabled.
    EXPECT_EQ(g.back(), (G{'e', &amount}));
    h.press();
    EXPECT_TRUE(h.take().empty());
    EXPECT_EQ(h.interaction(), tk::mouse::Interaction::None);
}

TEST(ToggleControls, PressSwitchesTheUnmodulatedValue) {
    BoolParam on{"On", false};
    ControlHarness h{widgets::toggle_button_element({.label = "Cabinet", .param = &on, .compact = true}),
                     tk::Size{200, 40}};
    h.move(5, 5);
    h.press();
    // All three gestures go out at the press, before any release. The test then sets the parameter
    // by hand to check the other direction.
    EXPECT_EQ(h.take(), (std::vector<G>{{'b', &on}, {'s', &on, 1.0f}, {'e', &on}}));
    h.release();
    on.set_plain(true);
    h.press();
    EXPECT_EQ(h.take(), (std::vector<G>{{'b', &on}, {'s', &on, 0.0f}, {'e', &on}}));
    h.release();
    // A press that starts outside and is released inside does nothing.
    h.move(150, 30);
    // This press is at (150, 30), outside the compact button's 68 x 18, so the later release
    // inside has no press to complete.
    h.press();
    h.move(5, 5);
    h.release();
    EXPECT_TRUE(h.take().empty());
}

TEST(ToggleControls, HostModulationDecidesTheTargetAndTheUnmodulatedValueTheSet) {
    // The host's modulation shows the switch on while the value it set is off: a press aims at
    // off, which the parameter already holds unmodulated, so only Begin and End go out.
    BoolParam on{"On", false};
    on.set_modulation_offset(1.0f);
    ControlHarness h{widgets::toggle_button_element({.label = "Cabinet", .param = &on}), tk::Size{200, 40}};
    h.move(5, 5);
    h.press();
    EXPECT_EQ(h.take(), (std::vector<G>{{'b', &on}, {'e', &on}}));
}

TEST(ToggleControls, Sizes) {
    EXPECT_EQ(widgets::toggle_button_size({.label = "Cabinet"}), (tk::Size{76, 23}));
    EXPECT_EQ(widgets::toggle_button_size({.label = "Cabinet", .compact = true}), (tk::Size{68, 18}));
    // Without a label the compact button is a square as wide as it is high.
    EXPECT_EQ(widgets::toggle_button_size({.compact = true}), (tk::Size{18, 18}));
    EXPECT_EQ(widgets::tab_switch_size({.label = "Perc"}), (tk::Size{52, 74}));
    // The second line of the label adds 15 px to the height and leaves the width alone.
    EXPECT_EQ(widgets::tab_switch_size({.label = "Key\nComp"}), (tk::Size{52, 89}));
}

TEST(ToggleControls, DisabledTabIgnoresPressesAndDropsItsHover) {
    BoolParam soft{"Soft", false};
    ControlHarness h{widgets::tab_switch_element({.param = &soft, .label = "Soft"}), tk::Size{52, 74}};
    h.move(26, 30);
    EXPECT_EQ(h.interaction(), tk::mouse::Interaction::Pointer);
    h.rebuild(widgets::tab_switch_element({.param = &soft, .label = "Soft", .disabled = true}));
    // Still inside the tab, so it is the disabled state and not the pointer's place that ends the
    // hover. The change shows up on the next event after the rebuild.
    h.move(26, 31);
    EXPECT_TRUE(h.redraw);  // the hover went away
    h.press();
    EXPECT_TRUE(h.take().empty());
    EXPECT_FALSE(soft.value());
    EXPECT_EQ(h.interaction(), tk::mouse::Interaction::None);
}

struct SegmentedFixture : ::testing::Test {
    std::unique_ptr<EnumParam> speed = std::make_unique<EnumParam>(
        "Speed", 1, std::vector<bridge::params::EnumVariant>{{"Stop", "stop"}, {"Slow", "slow"}, {"Fast", "fast"}});
    IntParam voices{"Voices", 1, IntRange{1, 4}};
    // live is the option shown as running, kept apart from the one the parameter asks for. Left
    // out, the selector has the parameter alone to go by.
    widgets::Segmented speed_selector(std::optional<std::uint32_t> live = std::nullopt) {
        return {.live = live, .options = {"Stop", "Slow", "Fast"}, .param = speed.get()};
    }
};

TEST_F(SegmentedFixture, HitZonesLeaveTheInsetAndGapsDead) {
    const widgets::Segmented s = speed_selector();
    const tk::Rect b{0, 0, 100, 28};  // segments 30.67 wide at 2, 34.67, 67.33
    struct Case {
        tk::Point p;
        std::optional<std::uint32_t> hit;
    };
    // With the 2 px inset and 2 px gaps the segments cover x 2 to 32.67, 34.67 to 65.33 and 67.33
    // to 98. So 33 falls in a gap and 98.5 in the inset. The height works likewise: y 26 is
    // already outside, as the lower edge does not belong to the segment.
    const Case cases[] = {
        {{2, 10}, 0u},     {{1.5f, 10}, std::nullopt},  {{33, 10}, std::nullopt},   {{35, 10}, 1u},
        {{97.9f, 10}, 2u}, {{98.5f, 10}, std::nullopt}, {{50, 1.9f}, std::nullopt}, {{50, 26}, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(widgets::segment_hit(s, b, c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST_F(SegmentedFixture, ClickingTheChosenSegmentSendsNothingAndTheComparisonIgnoresLive) {
    speed->set_plain(2);  // the parameter asks for Fast while the rotor runs Slow
    ControlHarness h{widgets::segmented_element(speed_selector(1u)), tk::Size{100, 28}};
    h.move(80, 14);  // Fast
    h.press();
    // Nothing is sent, not even Begin and End, although live says Slow. The press is still
    // captured, so it does not pass through to what lies behind.
    EXPECT_TRUE(h.take().empty());
    EXPECT_TRUE(h.captured);
    h.move(50, 14);  // Slow
    h.press();
    // Slow is option 1 of 0 to 2, so it is sent as 0.5.
    EXPECT_EQ(h.take(), (std::vector<G>{{'b', speed.get()}, {'s', speed.get(), 0.5f}, {'e', speed.get()}}));
}

TEST_F(SegmentedFixture, IntegerAndBooleanChoices) {
    widgets::SegmentedParam voices_param = &voices;
    std::vector<gestures::ParamGesture> out;
    gestures::GestureShell shell(out);
    // Option 2 stands for the value 3, since the range starts at 1: (3 - 1) / (4 - 1) is 2/3.
    widgets::select_segment(voices_param, shell, 2);  // "3" is 2/3
    EXPECT_EQ(test_support::compact(out),
              (std::vector<G>{{'b', &voices}, {'s', &voices, 2.0f / 3.0f}, {'e', &voices}}));
    BoolParam brake{"Brake", false};
    // The shell writes into this same vector, so it is emptied and not replaced.
    out.clear();
    // Called directly, choosing the current option still sends Begin and End around no Set. The
    // selector's own press, tested above, sends nothing in that case.
    widgets::select_segment(widgets::SegmentedParam{&brake}, shell, 0);  // already Run
    EXPECT_EQ(test_support::compact(out), (std::vector<G>{{'b', &brake}, {'e', &brake}}));
    EXPECT_EQ(widgets::segmented_current(widgets::SegmentedParam{&brake}), 0u);
}

TEST(SegmentedShapes, SineAndTriangle) {
    // The sine is checked with a tolerance, as its peak comes from float arithmetic. The
    // triangle's corners at 0, 0.25 and 0.75 must be exact.
    EXPECT_NEAR(widgets::lfo_shape_fn(0, 0.25f), 1.0f, 1e-6);
    EXPECT_EQ(widgets::lfo_shape_fn(1, 0.0f), 0.0f);
    EXPECT_EQ(widgets::lfo_shape_fn(1, 0.25f), 1.0f);
    EXPECT_EQ(widgets::lfo_shape_fn(1, 0.75f), -1.0f);
}

}  // namespace
