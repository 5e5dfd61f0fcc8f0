// The shared gesture emitters, the open-edit token and the track drag of drawbars and sliders:
// which gestures each action yields, with which values, and that nothing open or hidden
// survives the end of a drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "editor_gesture_support.hpp"
#include "pallidor/src/gestures/reset_emitters.hpp"
#include "pallidor/src/gestures/set_emitters.hpp"
#include "pallidor/src/widgets/pointer_lock_drag.hpp"
#include "pallidor/src/widgets/track_drag.hpp"

namespace {

using namespace quorle::pallidor;
namespace toolkit = quorle::toolkit;
using bridge::params::EnumParam;
using bridge::params::EnumVariant;
using bridge::params::FloatParam;
using bridge::params::FloatRange;
using bridge::params::IntParam;
using bridge::params::IntRange;
using gestures::GestureShell;
using gestures::ParamGesture;
using test_support::compact;
using test_support::CursorPlatform;
using test_support::G;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<EnumParam> tempo_choice(std::int32_t index) {
    std::vector<EnumVariant> v;
    for (const char* n :
         {"Hz", "4/1", "2/1", "1/1", "1/2", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16", "1/16T", "1/32"})
        v.push_back({n, n});
    auto p = std::make_unique<EnumParam>("Sync", 0, std::move(v));
    p->set_plain(index);
    return p;
}

struct Recorder {
    CursorPlatform platform;
    std::vector<ParamGesture> out;
    GestureShell shell{out, &platform};
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    void reset() {
        out.clear();
        platform.hides = platform.shows = 0;
        platform.warps.clear();
        platform.dropped_ends.clear();
    }
    std::vector<G> take() {
        auto g = compact(out);
        out.clear();
        return g;
    }
};

TEST(GestureEmitters, SetsOnlyWhenThePlainValueChanges) {
    IntParam bar("Drawbar", 3, IntRange{0, 8});
    FloatParam gain("Gain", 5.0f, FloatRange::linear(0.0f, 10.0f));
    auto sync_owner = tempo_choice(0);
    EnumParam& sync = *sync_owner;
    IntParam fixed("Fixed", 5, IntRange{5, 5});
    struct Case {
        const char* what;
        std::function<void(GestureShell&)> emit;
        std::vector<G> expected;
    };
    const Case cases[] = {
        {"int to another step",
         [&](GestureShell& s) { gestures::set_int_if_changed(s, bar, 0.3f); },
         {{'s', &bar, 0.25f}}},
        {"int within its step", [&](GestureShell& s) { gestures::set_int_if_changed(s, bar, 0.4f); }, {}},
        {"int above the range",
         [&](GestureShell& s) { gestures::set_int_if_changed(s, bar, 1.5f); },
         {{'s', &bar, 1.0f}}},
        {"int NaN target", [&](GestureShell& s) { gestures::set_int_if_changed(s, bar, kNaN); }, {}},
        {"int max == min", [&](GestureShell& s) { gestures::set_int_if_changed(s, fixed, 0.7f); }, {}},
        {"float elsewhere",
         [&](GestureShell& s) { gestures::set_float_normalized(s, gain, 0.25f); },
         {{'s', &gain, 0.25f}}},
        {"float same value", [&](GestureShell& s) { gestures::set_float_if_changed(s, gain, 0.5f); }, {}},
        {"float NaN target", [&](GestureShell& s) { gestures::set_float_normalized(s, gain, kNaN); }, {}},
        {"enum to 1/1",
         [&](GestureShell& s) { gestures::set_enum_normalized(s, sync, 3.0f / 12.0f); },
         {{'s', &sync, 3.0f / 12.0f}}},
        {"enum to its own variant", [&](GestureShell& s) { gestures::set_enum_normalized(s, sync, 0.01f); }, {}},
    };
    for (const Case& c : cases) {
        Recorder r;
        c.emit(r.shell);
        EXPECT_EQ(r.take(), c.expected) << c.what;
    }
}

// A control that sends its running value before it moved (a press, a pointer warp back to the
// anchor) hands the emitter the parameter's own normalized value: on every range kind that is
// no change, though a skewed range's round trip may land an ulp away from the plain value.
TEST(GestureEmitters, TheCurrentValuesOwnNormalizedFormIsNoChange) {
    struct Case {
        const char* what;
        FloatRange range;
    };
    const Case cases[] = {
        {"linear", FloatRange::linear(-12.0f, 12.0f)},
        {"skewed frequency", FloatRange::skewed(20.0f, 20000.0f, 0.25f)},
        {"skewed time", FloatRange::skewed(0.001f, 2.0f, 0.3f)},
    };
    for (const Case& c : cases) {
        FloatParam p("P", c.range.unnormalize(0.5f), c.range);
        for (int i = 0; i <= 400; ++i) {
            p.set_plain(c.range.unnormalize(static_cast<float>(i) / 400.0f * 0.999f + 0.0005f));
            Recorder r;
            gestures::set_float_normalized(r.shell, p, gestures::unmodulated_normalized(p));
            ASSERT_EQ(r.take(), std::vector<G>{}) << c.what << " at " << p.unmodulated_plain_value();
        }
    }
}

TEST(GestureEmitters, ResetsAlwaysBeginAndEndAndSetOnlyWhenAway) {
    IntParam bar("Drawbar", 8, IntRange{0, 8});
    FloatParam gain("Gain", 0.0f, FloatRange::linear(-12.0f, 12.0f));
    auto sync_owner = tempo_choice(0);
    EnumParam& sync = *sync_owner;
    IntParam fixed("Fixed", 5, IntRange{5, 5});
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void(GestureShell&)> reset;
        std::vector<G> expected;
    };
    const Case cases[] = {
        {"int at default",
         [] {},
         [&](GestureShell& s) { gestures::reset_int_to_default(s, bar); },
         {{'b', &bar}, {'e', &bar}}},
        {"int away",
         [&] { bar.set_plain(2); },
         [&](GestureShell& s) { gestures::reset_int_to_default(s, bar); },
         {{'b', &bar}, {'s', &bar, 1.0f}, {'e', &bar}}},
        {"float at default",
         [] {},
         [&](GestureShell& s) { gestures::reset_float_to_default(s, gain); },
         {{'b', &gain}, {'e', &gain}}},
        {"float away",
         [&] { gain.set_plain(6.0f); },
         [&](GestureShell& s) { gestures::reset_float_to_default(s, gain); },
         {{'b', &gain}, {'s', &gain, 0.5f}, {'e', &gain}}},
        {"enum away",
         [&] { sync.set_plain(7); },
         [&](GestureShell& s) { gestures::reset_enum_to_default(s, sync); },
         {{'b', &sync}, {'s', &sync, 0.0f}, {'e', &sync}}},
        {"int max == min",
         [] {},
         [&](GestureShell& s) { gestures::reset_int_to_default(s, fixed); },
         {{'b', &fixed}, {'e', &fixed}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        c.prepare();
        c.reset(r.shell);
        EXPECT_EQ(r.take(), c.expected) << c.what;
    }
}

TEST(GestureEmitters, AnEnumIndexThatNamesNoVariantIsTheFirst) {
    auto sync_owner = tempo_choice(0);
    EnumParam& sync = *sync_owner;
    EXPECT_EQ(gestures::variant_of(sync, 12), 12);
    EXPECT_EQ(gestures::variant_of(sync, 13), 0);
    EXPECT_EQ(gestures::variant_of(sync, -1), 0);
}

TEST(OpenEdit, EndsThroughTheShellOrAtItsDrop) {
    IntParam bar("Drawbar", 3, IntRange{0, 8});
    Recorder r;
    {
        gestures::OpenEdit edit;
        edit.begin(r.shell, gestures::ref_of(bar));
        edit.end(r.shell);
        edit.end(r.shell);  // a second end sends nothing
    }
    EXPECT_EQ(r.take(), (std::vector<G>{{'b', &bar}, {'e', &bar}}));
    EXPECT_TRUE(r.platform.dropped_ends.empty());

    {
        gestures::OpenEdit edit;
        edit.begin(r.shell, gestures::ref_of(bar));
        gestures::OpenEdit moved = std::move(edit);  // the move carries the open edit once
    }
    EXPECT_EQ(r.take(), (std::vector<G>{{'b', &bar}}));
    ASSERT_EQ(r.platform.dropped_ends.size(), 1u);
    EXPECT_EQ(r.platform.dropped_ends[0].param, &bar);
}

TEST(PointerLockDrag, LockedDragHidesMeasuresFromTheAnchorAndShowsOnce) {
    CursorPlatform platform;
    {
        widgets::PointerLockDrag d = widgets::pointer_lock_begin({100, 50}, true, &platform);
        EXPECT_TRUE(d.locked());
        EXPECT_EQ(platform.hides, 1);
        // The event of the pointer put back reports the anchor: no movement, no warp.
        auto v = widgets::drag_delta(d, {100, 50});
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_TRUE(platform.warps.empty());
        v = widgets::drag_delta(d, {103, 44});
        EXPECT_EQ(v.x, 3.0f);
        EXPECT_EQ(v.y, -6.0f);
        ASSERT_EQ(platform.warps.size(), 1u);
        EXPECT_EQ(platform.warps[0], (toolkit::ScreenPoint{400, 300}));
        v = widgets::drag_delta(d, {100, 52});  // still from the anchor, which never moves
        EXPECT_EQ(v.y, 2.0f);
        d.end();
        EXPECT_EQ(platform.shows, 1);
        d.end();
    }
    EXPECT_EQ(platform.shows, 1);  // the drop of an ended drag shows nothing more

    { widgets::PointerLockDrag dropped = widgets::pointer_lock_begin({0, 0}, true, &platform); }
    EXPECT_EQ(platform.shows, 2);  // dropped while locked
}

TEST(PointerLockDrag, RunsFreeWithoutLockOrPointerPosition) {
    CursorPlatform platform;
    struct Case {
        const char* what;
        bool lock;
        bool position_known;
    };
    for (const Case c : {Case{"touch", false, true}, Case{"no pointer position", true, false}}) {
        platform.pointer = c.position_known ? std::optional<toolkit::ScreenPoint>{{1, 2}} : std::nullopt;
        widgets::PointerLockDrag d = widgets::pointer_lock_begin({10, 10}, c.lock, &platform);
        EXPECT_EQ(d.mode(), widgets::DragMode::Free) << c.what;
        auto v = widgets::drag_delta(d, {12, 15});
        EXPECT_EQ(v.y, 5.0f) << c.what;
        v = widgets::drag_delta(d, {12, 16});  // measured from the previous event
        EXPECT_EQ(v.y, 1.0f) << c.what;
        d.end();
    }
    EXPECT_EQ(platform.hides, 0);
    EXPECT_EQ(platform.shows, 0);
    EXPECT_TRUE(platform.warps.empty());
}

// A drawbar's drag over a 100 px slot (0 at the top, 8 at the bottom).
struct DrawbarDrag : ::testing::Test {
    static constexpr float kTrack = 100.0f;
    IntParam bar{"Drawbar", 0, IntRange{0, 8}};
    Recorder r;
    widgets::TrackDrag t;
    float pos(float y) const { return std::clamp(y / kTrack, 0.0f, 1.0f); }
    void press(float y, bool shift) { widgets::drag_start_int(t, r.shell, bar, {0, y}, pos(y), shift, true); }
    void move(float y, bool shift) {
        widgets::drag_step_int(t, r.shell, bar, {0, y}, pos(y), shift, true, kTrack, 1.0f);
    }
    // The host takes the Sets so far (each applied once).
    void apply() {
        for (; applied < r.out.size(); ++applied)
            if (r.out[applied].kind == gestures::GestureKind::Set) bar.set_normalized(r.out[applied].value);
    }
    std::size_t applied = 0;
};

TEST_F(DrawbarDrag, CoarseDragFollowsThePointerStepByStep) {
    press(50, false);  // jumps to the middle: step 4
    apply();
    move(52, false);  // still step 4: no Set
    move(100, false);
    apply();
    move(140, false);  // past the end: stays at 8, no second Set
    widgets::drag_finish(t, r.shell);
    EXPECT_EQ(r.take(), (std::vector<G>{{'b', &bar}, {'s', &bar, 0.5f}, {'s', &bar, 1.0f}, {'e', &bar}}));
    EXPECT_EQ(bar.value(), 8);
}

TEST_F(DrawbarDrag, PressOnTheCurrentStepSendsBeginOnly) {
    bar.set_plain(4);
    press(50, false);
    EXPECT_EQ(r.take(), (std::vector<G>{{'b', &bar}}));
}

TEST_F(DrawbarDrag, FineDragMovesATenthOfThePointerMovementWithTheCursorHeld) {
    struct Case {
        float dy;           // pointer travel in px, downward
        std::int32_t step;  // the drawbar's step afterwards, from 0
    };
    // A whole slot moves 0.1 of the range (0.8 steps); 1.25 slots make one step.
    const Case cases[] = {{50, 0}, {100, 1}, {120, 1}, {500, 4}, {1000, 8}, {2000, 8}};
    for (const Case c : cases) {
        bar.set_plain(0);
        press(20, true);
        EXPECT_EQ(r.platform.hides, 1);
        // Movements arrive in 10 px events, each followed by the pointer put back.
        for (float done = 0; done < c.dy; done += 10) {
            move(30, true);
            apply();
            move(20, true);  // the warp's own event, at the anchor
        }
        EXPECT_EQ(bar.value(), c.step) << c.dy;
        EXPECT_EQ(r.platform.warps.size(), static_cast<std::size_t>(c.dy / 10)) << c.dy;
        widgets::drag_finish(t, r.shell);
        EXPECT_EQ(r.platform.shows, 1) << c.dy;
        r.reset();
        applied = 0;
    }
}

TEST_F(DrawbarDrag, LettingGoOfShiftKeepsTheFineValueAndResumesWithoutAJump) {
    press(10, true);                // fine from step 0 at the pointer's 0.1
    for (int i = 0; i < 40; ++i) {  // 400 px of fine travel: +0.4 = 3.2 steps
        move(20, true);
        apply();
        move(10, true);
    }
    EXPECT_EQ(bar.value(), 3);
    widgets::fine_drag_shift_changed(t, pos(10), false);
    EXPECT_EQ(r.platform.shows, 1);
    r.out.clear();
    applied = 0;
    move(10, false);  // the pointer where it was: the value stays
    EXPECT_TRUE(r.take().empty());
    move(20, false);  // then coarse following by the pointer's movement: 0.4 + 0.1 = step 4
    EXPECT_EQ(r.take(), (std::vector<G>{{'s', &bar, 0.5f}}));
}

TEST_F(DrawbarDrag, ShiftPressedDuringTheDragStartsFineFromTheCurrentValue) {
    press(50, false);
    apply();  // step 4
    r.out.clear();
    applied = 0;
    move(60, true);  // fine starts here, hiding the cursor; no movement yet
    EXPECT_EQ(r.platform.hides, 1);
    EXPECT_TRUE(r.take().empty());
    for (int i = 0; i < 13; ++i) {  // 130 px: +0.13 = 1.04 steps
        move(70, true);
        apply();
        move(60, true);
    }
    EXPECT_EQ(bar.value(), 5);
}

TEST_F(DrawbarDrag, DroppedStateEndsTheEditAndShowsTheCursor) {
    {
        widgets::TrackDrag local;
        widgets::drag_start_int(local, r.shell, bar, {0, 10}, 0.1f, true, true);
        EXPECT_EQ(r.platform.hides, 1);
    }
    EXPECT_EQ(r.platform.shows, 1);
    ASSERT_EQ(r.platform.dropped_ends.size(), 1u);
    EXPECT_EQ(r.platform.dropped_ends[0].param, &bar);
    EXPECT_EQ(r.take(), (std::vector<G>{{'b', &bar}}));  // the End went through the sink
}

}  // namespace
