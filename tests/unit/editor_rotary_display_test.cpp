// The rotary speaker display: its view of rotors and listeners, the live rotor pointers from the
// display channel, the picture-only form of the Organ page, and the listener drag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/gestures/open_edit.hpp"
#include "tests/unit/editor_display_support.hpp"

namespace quorle::pallidor::displays {
namespace {

using testing::DisplayDriver;
using testing::save_png;
namespace tk = quorle::toolkit;
using bridge::params::FloatParam;
using bridge::params::FloatRange;

// Checks the rotary display from its geometry up to its gestures. The tests get a frame from
// rotary_frame (origin ox, oy and scale k in pixels per metre) and place listeners with
// rotary_listeners. Those same points then serve to sample rendered pixels or to aim the simulated
// pointer. Expected points match the drawn ones only if the frame is built from the same bounds,
// distance and spread as the display. The interaction tests drive a DisplayDriver and read back
// parameter values, the gesture trace and the kept RotaryDisplayState.
constexpr tk::Rect kBounds{10, 10, 300, 200};

// Owns the two parameters that a record with handles points to, so it has to outlive the display
// and its driver; the tests declare it before the driver for that reason. The defaults, 1.0 m and
// 90 degrees, are the values the expected frames are built from.
struct RotaryParamsFixture {
    FloatParam distance{"Rotary Distance", 1.0f, FloatRange::linear(0.4f, 2.0f)};
    FloatParam spread{"Rotary Spread", 90.0f, FloatRange::linear(0.0f, 180.0f)};

    // Copies the current parameter values into a fresh record, so a drag shows up in the view only
    // after another call and a rebuild. Without handles, params stays unset, which makes the
    // picture-only form.
    RotaryDisplay record(bool handles = true) {
        RotaryDisplay d;
        if (handles) d.params = RotaryListenerParams{&distance, &spread};
        d.distance = distance.value();
        d.spread = spread.value();
        return d;
    }
};

TEST(EditorRotaryDisplay, TheViewFitsRotorsAndListenersAndHoldsOutOfRangeValues) {
    const RotaryFrame f = rotary_frame(kBounds, 1.0f, 90.0f);
    const auto l = rotary_listeners(f, 1.0f, 90.0f);
    EXPECT_FLOAT_EQ(l[0].x, l[1].x);
    EXPECT_NEAR(l[0].y - f.oy, f.oy - l[1].y, 1e-3f) << "mirror images about the axis";
    EXPECT_GT(l[0].y, l[1].y) << "listener 0 is the lower one";
    EXPECT_FLOAT_EQ(f.oy, kBounds.y + kBounds.height / 2);
    // Everything inside the inset area, from 0.38 m behind the centre to the margin in front.
    EXPECT_GE(f.ox - 0.38f * f.k, kBounds.x + 8 - 1e-3f);
    EXPECT_LE(l[0].x + 0.12f * f.k, kBounds.right() - 8 + 1e-3f);
    EXPECT_LE(l[0].y, kBounds.bottom() - 8);
    // Spread 0: both listeners on the axis, half-height 0.15 + 0.12 m.
    const RotaryFrame flat = rotary_frame(kBounds, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(flat.ey, 0.27f);
    const auto on_axis = rotary_listeners(flat, 1.0f, 0.0f);
    EXPECT_EQ(on_axis[0], on_axis[1]);
    // Values outside the parameters' ranges are drawn at the limits; NaN at the lower limit.
    const auto far = rotary_listeners(rotary_frame(kBounds, 9.0f, 400.0f), 9.0f, 400.0f);
    const auto lim = rotary_listeners(rotary_frame(kBounds, 2.0f, 180.0f), 2.0f, 180.0f);
    EXPECT_EQ(far, lim);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto low = rotary_listeners(rotary_frame(kBounds, nan, nan), nan, nan);
    EXPECT_EQ(low, rotary_listeners(rotary_frame(kBounds, 0.4f, 0.0f), 0.4f, 0.0f));
}

TEST(EditorRotaryDisplay, PointerPositionsGiveDistanceAndSpread) {
    const RotaryFrame f = rotary_frame(kBounds, 1.0f, 90.0f);
    // Pointer offsets from the rotor centre in metres, with the distance and the full spread in
    // degrees they should give.
    struct Case {
        float dx_m, dy_m, distance, spread;
    };
    // Spread is twice the angle off the axis, whichever side the pointer is on: (1, 1) and (1, -1)
    // both lie 45 degrees off and give 90. The pointer at (-0.5, 0.1) is about 169 degrees off,
    // which would double to 337 and is held at 180. The centre gives distance 0, below the
    // parameter's 0.4 m minimum, so this step does not apply the distance range.
    for (const Case c : {Case{1, 0, 1, 0}, Case{1, 1, std::sqrt(2.0f), 90}, Case{1, -1, std::sqrt(2.0f), 90},
                         Case{0.5f, 2, std::hypot(0.5f, 2.0f), 2 * std::atan2(2.0f, 0.5f) * 57.29578f},
                         Case{-0.5f, 0.1f, std::hypot(0.5f, 0.1f), 180}, Case{0, 0, 0, 0}}) {
        // Metres become pixels through the frame's origin and scale, the reverse of what the
        // function under test does.
        const RotaryListenerPlace p = rotary_listener_at(f, {f.ox + c.dx_m * f.k, f.oy + c.dy_m * f.k});
        EXPECT_NEAR(p.distance, c.distance, 1e-4f) << c.dx_m << " " << c.dy_m;
        EXPECT_NEAR(p.spread, c.spread, 1e-3f) << c.dx_m << " " << c.dy_m;
    }
}

TEST(EditorRotaryDisplay, RotorPhasesComeFromAChannelWithAtLeastTwoValues) {
    EXPECT_FALSE(rotary_rotor_phases(nullptr));
    kestrune::osc_buffer::DataChannel one(1);
    EXPECT_FALSE(rotary_rotor_phases(&one));
    kestrune::osc_buffer::DataChannel three(3);
    three.write(0, 0.25f);
    three.write(1, 0.75f);
    // A third value is allowed and must not disturb the first two, even though it lies outside 0
    // to 1.
    three.write(2, 2.0f);
    const auto p = rotary_rotor_phases(&three);
    // Stops the test here on an empty result, since the next lines dereference it.
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ((*p)[0], 0.25f);
    EXPECT_FLOAT_EQ((*p)[1], 0.75f);
}

// The rotor pointers point where the phases say (clockwise on screen from 3 o'clock), at 1.0
// and 1.75; the listeners are accent discs with handles and caption discs without.
TEST(EditorRotaryDisplay, RendersLiveRotorsAndBothListenerForms) {
    RotaryParamsFixture p;
    for (const float scale : {1.0f, 1.75f}) {
        for (const bool handles : {true, false}) {
            RotaryDisplay d = p.record(handles);
            // Phases are in turns: 0.25 is a quarter turn clockwise from 3 o'clock, which is
            // straight down because y grows downwards.
            d.rotors = std::array<float, 2>{0.0f, 0.25f};  // horn to the right, drum downwards
            DisplayDriver drv(rotary_display_element(d), kBounds);
            const tk::Image img = drv.render(scale);
            save_png(img, std::string("rotary_") + (handles ? "fx_" : "organ_") + (scale > 1 ? "175" : "100"));
            const RotaryFrame f = rotary_frame(kBounds, d.distance, d.spread);
            // Takes logical coordinates and truncates to a device pixel after scaling, so the same
            // sample points work at both scales: x = 100.5 reads column 175 at 1.75.
            auto px = [&](float x, float y) { return img.pixel(int(x * scale), int(y * scale)); };
            // The horn pointer (0.15 m, to the right) and the drum pointer (0.05 m, down).
            const tk::Color horn = px(f.ox + 0.1f * f.k, f.oy);
            EXPECT_LT(testing::colour_distance(horn, ACCENT), 0.08f) << scale;
            // 0.035 m is short of the drum pointer's 0.05 m tip, so the sample lands on the
            // pointer itself.
            EXPECT_GT(px(f.ox, f.oy + 0.035f * f.k).r, 0.4f) << "drum pointer downwards";
            // 0.1 m up is past the drum pointer's length but within the horn's 0.15 m, so a horn
            // pointer turned the wrong way would be caught here.
            EXPECT_LT(px(f.ox, f.oy - 0.1f * f.k).r, 0.3f) << "no pointer upwards";
            const auto l = rotary_listeners(f, d.distance, d.spread);
            const tk::Color listener = px(l[1].x, l[1].y);
            EXPECT_LT(testing::colour_distance(listener, handles ? ACCENT : CAPTION), 0.06f) << scale << handles;
        }
    }
}

TEST(EditorRotaryDisplay, WithoutPhasesNoPointersAreDrawn) {
    RotaryParamsFixture p;
    DisplayDriver drv(rotary_display_element(p.record()), kBounds);
    const tk::Image img = drv.render();
    const RotaryFrame f = rotary_frame(kBounds, 1.0f, 90.0f);
    // The same spot where the horn pointer shows at phase 0 in the test above; here it must be
    // dark.
    EXPECT_LT(img.pixel(int(f.ox + 0.1f * f.k), int(f.oy)).r, 0.1f);
    EXPECT_GT(img.pixel(int(f.ox + 0.15f * f.k), int(f.oy)).r, 0.3f) << "the horn circle stays";
}

TEST(EditorRotaryDisplay, ThePictureOnlyFormIgnoresThePointer) {
    RotaryParamsFixture p;
    DisplayDriver drv(rotary_display_element(p.record(false)), kBounds);
    const auto l = rotary_listeners(rotary_frame(kBounds, 1.0f, 90.0f), 1.0f, 90.0f);
    // The pointer is exactly on a listener, where the form with handles would react to hover and
    // press.
    EXPECT_FALSE(drv.move(l[1]).redraw);
    EXPECT_FALSE(drv.press(l[1]).captured);
    EXPECT_FALSE(drv.move({l[1].x + 30, l[1].y}).captured);
    drv.release();
    EXPECT_TRUE(drv.gestures.empty());
    EXPECT_EQ(drv.interaction(), tk::mouse::Interaction::None);
}

TEST(EditorRotaryDisplay, DraggingAListenerMovesDistanceAndSpreadTogether) {
    RotaryParamsFixture p;
    DisplayDriver drv(rotary_display_element(p.record()), kBounds);
    const RotaryFrame f = rotary_frame(kBounds, 1.0f, 90.0f);
    const auto l = rotary_listeners(f, 1.0f, 90.0f);
    EXPECT_TRUE(drv.move(l[1]).redraw) << "hover";
    EXPECT_EQ(drv.interaction(), tk::mouse::Interaction::Grab);
    EXPECT_TRUE(drv.press(l[1]).captured);
    // In the trace "b" begins an edit, "s" sets a value and "e" ends it. Both parameters begin at
    // the press, before anything has moved.
    EXPECT_EQ(drv.trace(), (std::vector<std::string>{"b Rotary Distance", "b Rotary Spread"}));
    EXPECT_EQ(drv.interaction(), tk::mouse::Interaction::Grabbing);
    // Straight in front at 1.5 m: spread 0. The frame stays frozen while the view is rebuilt.
    drv.move({f.ox + 1.5f * f.k, f.oy});
    // The new record carries 1.5 m and spread 0, for which a freshly fitted frame could have
    // another scale. The pointer would then mean a different distance at the same pixel, and the
    // listener would run away from it.
    drv.rebuild(rotary_display_element(p.record()));
    EXPECT_NEAR(p.distance.value(), 1.5f, 1e-3f);
    EXPECT_NEAR(p.spread.value(), 0.0f, 1e-3f);
    ASSERT_TRUE(drv.state<RotaryDisplayState>().frozen);
    EXPECT_EQ(drv.state<RotaryDisplayState>().frozen->k, f.k);
    // Behind the centre and far out: spread 180, distance held by its parameter at 2 m.
    drv.move({f.ox - 5.0f * f.k, f.oy + 0.2f * f.k});
    // The pointer is about 178 degrees off the axis, so the doubled angle is held at 180, while
    // the raw distance of about 5 m is cut to 2.
    EXPECT_FLOAT_EQ(p.spread.value(), 180.0f);
    EXPECT_FLOAT_EQ(p.distance.value(), 2.0f);
    const std::size_t sets = drv.gestures.size();
    // The raw position differs, but both values are still held at their limits, so there is no
    // change to send.
    drv.move({f.ox - 5.0f * f.k, f.oy + 0.21f * f.k});
    EXPECT_EQ(drv.gestures.size(), sets) << "nothing sent for unchanged values";
    EXPECT_TRUE(drv.release().captured);
    EXPECT_FALSE(drv.state<RotaryDisplayState>().frozen);
    const auto t = drv.trace();
    EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()),
              (std::vector<std::string>{"e Rotary Distance", "e Rotary Spread"}));
}

TEST(EditorRotaryDisplay, ReleaseEndsBothGesturesEvenWithoutChangeAndOnCaptureLoss) {
    RotaryParamsFixture p;
    DisplayDriver drv(rotary_display_element(p.record()), kBounds);
    const auto l = rotary_listeners(rotary_frame(kBounds, 1.0f, 90.0f), 1.0f, 90.0f);
    drv.press(l[0]);
    drv.release();
    // No "s" entry: a press and release in place leaves both values alone, yet each begin gets its
    // end.
    EXPECT_EQ(drv.trace(), (std::vector<std::string>{"b Rotary Distance", "b Rotary Spread", "e Rotary Distance",
                                                     "e Rotary Spread"}));
    // The first click changed neither value, so the listener positions computed above still hold
    // for this second driver.
    DisplayDriver lost(rotary_display_element(p.record()), kBounds);
    lost.press(l[0]);
    lost.move({l[0].x + 20, l[0].y});
    lost.lose_capture();
    const auto t = lost.trace();
    // Two begins and two ends are the least a finished drag leaves; the check also guards back()
    // on an empty trace.
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t.back(), "e Rotary Spread");
    EXPECT_FALSE(lost.state<RotaryDisplayState>().drag.dragging);
}

// The page changes under a drag (another effect's display takes the place): the dropped state
// hands both ends to the editor, so the host keeps no open edit.
TEST(EditorRotaryDisplay, ADragDroppedWithItsDisplayStillEnds) {
    // Stands in for the window and is also the sink for dropped edits, registering itself under
    // that service. It records the names of the parameters whose edits are ended through it.
    // Declared before the driver, it is destroyed after it.
    struct EditorWindow final : tk::Platform, gestures::DroppedEditSink {
        std::vector<std::string> ended;
        EditorWindow() { services().provide<gestures::DroppedEditSink>(this); }
        void set_cursor(tk::mouse::Interaction) override {}
        tk::ClipboardText read_clipboard() override { return {}; }
        std::string write_clipboard(const std::string&) override { return {}; }
        void capture_pointer(bool) override {}
        void request_redraw() override {}
        void end_dropped_edit(bridge::params::ParamRef p) override { ended.push_back(p.param->name()); }
    } window;
    RotaryParamsFixture p;
    DisplayDriver drv(rotary_display_element(p.record()), kBounds);
    drv.platform = &window;
    drv.press(rotary_listeners(rotary_frame(kBounds, 1.0f, 90.0f), 1.0f, 90.0f)[0]);
    // Swaps in another kind of display with no release first, so the edits begun by the press can
    // end only through the dropped state.
    drv.rebuild(display_element(FilterDisplay{}));
    EXPECT_EQ(window.ended, (std::vector<std::string>{"Rotary Distance", "Rotary Spread"}));
}

TEST(EditorRotaryDisplay, DoubleClickResetsBothToTheirDefaults) {
    RotaryParamsFixture p;
    // Only distance leaves its default; spread stays at 90, which is why the expected trace has a
    // set for distance and none for spread.
    p.distance.set_plain(1.8f);
    DisplayDriver drv(rotary_display_element(p.record()), kBounds);
    // The listeners have to be found with 1.8 m, as the view is fitted to the current distance.
    const auto l = rotary_listeners(rotary_frame(kBounds, 1.8f, 90.0f), 1.8f, 90.0f);
    drv.press(l[1]);
    drv.release();
    // Drops the first click's begins and ends, so the trace shows the second press alone.
    drv.gestures.clear();
    drv.press(l[1]);
    EXPECT_EQ(drv.trace(), (std::vector<std::string>{"b Rotary Distance", "s Rotary Distance", "e Rotary Distance",
                                                     "b Rotary Spread", "e Rotary Spread"}));
    EXPECT_FLOAT_EQ(p.distance.value(), 1.0f);
    // The reset ends its own edits within the press and leaves no drag running.
    EXPECT_FALSE(drv.state<RotaryDisplayState>().drag.dragging);
}

}  // namespace
}  // namespace quorle::pallidor::displays
