// The knob: drag deltas (300 px for the range, five times finer with Shift), the wheel, the
// resets, the modulation ring and assign drags, and that every edit a drag began ends and
// every hidden cursor shows again, however the drag ends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "editor_gesture_support.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "pallidor/src/widgets/tab_switch.hpp"
#include "toolkit/runtime/offscreen.hpp"

namespace {

using namespace quorle::pallidor;
namespace tk = quorle::toolkit;
using bridge::params::BoolParam;
using bridge::params::EnumParam;
using bridge::params::EnumVariant;
using bridge::params::FloatParam;
using bridge::params::FloatRange;
using bridge::params::ParamKind;
using test_support::ControlHarness;
using test_support::G;

constexpr tk::Point kCentre{24, 18};  // the 36 px dial of a labelled knob (48 x 54)
constexpr tk::Point kOnRing{24, 6};   // on the modulation ring, radius 12

struct KnobFixture : ::testing::Test {
    FloatParam mix{"Mix", 0.5f, FloatRange::linear(0.0f, 1.0f)};
    FloatParam amount{"Amount", 0.0f, FloatRange::linear(-1.0f, 1.0f)};
    BoolParam other{"Other", false};
    std::unique_ptr<EnumParam> sync;

    KnobFixture() {
        std::vector<EnumVariant> v;
        for (const char* n :
             {"Hz", "4/1", "2/1", "1/1", "1/2", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16", "1/16T", "1/32"})
            v.push_back({n, n});
        sync = std::make_unique<EnumParam>("Sync", 0, std::move(v));
    }
    widgets::Knob knob() {
        widgets::Knob k;
        k.param = &mix;
        k.label = "Mix";
        k.label_font = tk::Font::geist();
        return k;
    }
    static std::unique_ptr<ControlHarness> harness(widgets::Knob k) {
        return std::make_unique<ControlHarness>(widgets::knob_element(std::move(k)), tk::Size{48, 54});
    }
    // A locked drag as the window delivers it: each movement, then the pointer put back.
    static void drag_by(ControlHarness& h, tk::Point anchor, float dy, float step = 10.0f) {
        const float sign = dy < 0 ? -1.0f : 1.0f;
        for (float done = 0; done < std::abs(dy); done += step) {
            h.move(anchor.x, anchor.y + sign * step);
            h.apply();
            h.move(anchor.x, anchor.y);
        }
    }
    static void press_at(ControlHarness& h, tk::Point p) {
        h.move(p.x, p.y);
        h.press();
    }
};

TEST_F(KnobFixture, DragMovesTheRangeOver300PxAndFiveTimesFinerWithShift) {
    struct Case {
        float dy;  // negative is up
        bool shift;
        float expected;
    };
    const Case cases[] = {{-30, false, 0.6f}, {60, false, 0.3f},   {-30, true, 0.52f},
                          {-150, true, 0.6f}, {-600, false, 1.0f}, {900, false, 0.0f}};
    for (const Case c : cases) {
        mix.set_plain(0.5f);
        auto h = harness(knob());
        h->modifiers(c.shift ? tk::keyboard::Modifiers::kShift : 0);
        press_at(*h, kCentre);
        drag_by(*h, kCentre, c.dy);
        h->release();
        EXPECT_NEAR(mix.value(), c.expected, 1e-4) << c.dy << (c.shift ? " shift" : "");
        EXPECT_EQ(h->platform.hides, 1);
        EXPECT_EQ(h->platform.shows, 1);
        // The pointer went back to its press point after every movement.
        EXPECT_EQ(h->platform.warps.size(), static_cast<std::size_t>(std::abs(c.dy) / 10));
        const auto g = h->take();
        ASSERT_GE(g.size(), 2u);
        EXPECT_EQ(g.front().kind, 'b');
        EXPECT_EQ(g.back().kind, 'e');
    }
}

TEST_F(KnobFixture, DraggingBackFromTheEndReactsAtOnce) {
    mix.set_plain(0.9f);
    auto h = harness(knob());
    press_at(*h, kCentre);
    drag_by(*h, kCentre, -300);  // far past the top
    EXPECT_EQ(mix.value(), 1.0f);
    h->out.clear();
    drag_by(*h, kCentre, 10);
    EXPECT_NEAR(mix.value(), 1.0f - 10.0f / 300.0f, 1e-5);
}

TEST_F(KnobFixture, WheelStepsAndItsAccumulatorStopsAtTheEnds) {
    auto h = harness(knob());
    h->move(kCentre.x, kCentre.y);
    struct Step {
        float lines;
        bool shift;
        float expected;
    };
    mix.set_plain(0.5f);
    const Step steps[] = {{1, false, 0.52f}, {-2, false, 0.48f}, {1, true, 0.484f}};
    for (const Step s : steps) {
        h->modifiers(s.shift ? tk::keyboard::Modifiers::kShift : 0);
        h->wheel_lines(s.lines);
        EXPECT_TRUE(h->captured);
        const auto g = h->take();
        ASSERT_EQ(g.size(), 3u);
        EXPECT_EQ(g[0].kind, 'b');
        EXPECT_EQ(g[2].kind, 'e');
        mix.set_normalized(g[1].value);
        EXPECT_NEAR(mix.value(), s.expected, 1e-5);
    }
    // Wheeling on past the top does nothing; the first notch back moves at once.
    h->modifiers(0);
    mix.set_plain(1.0f);
    for (int i = 0; i < 20; ++i) h->wheel_lines(1);
    EXPECT_TRUE(h->take().empty());
    h->wheel_lines(-1);
    const auto g = h->take();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_NEAR(g[1].value, 0.98f, 1e-5);
}

TEST_F(KnobFixture, EnumerationWheelMovesOneVariantPerLine) {
    widgets::Knob k = knob();
    k.param = nullptr;
    k.enum_param = sync.get();
    auto h = harness(k);
    h->move(kCentre.x, kCentre.y);
    h->wheel_lines(1);
    h->apply();
    EXPECT_EQ(sync->value(), 1);
    h->out.clear();
    h->wheel_lines(2);
    h->apply();
    EXPECT_EQ(sync->value(), 3);
}

TEST_F(KnobFixture, DoubleClickAndCtrlClickReset) {
    struct Case {
        const char* what;
        float start;
        bool ctrl;
        std::vector<G> expected;
    };
    const Case cases[] = {
        {"ctrl-click away from the default", 0.8f, true, {{'b', &mix}, {'s', &mix, 0.5f}, {'e', &mix}}},
        {"ctrl-click on the default", 0.5f, true, {{'b', &mix}, {'e', &mix}}},
    };
    for (const Case& c : cases) {
        mix.set_plain(c.start);
        auto h = harness(knob());
        h->modifiers(c.ctrl ? tk::keyboard::Modifiers::kCtrl : 0);
        press_at(*h, kCentre);
        EXPECT_EQ(h->take(), c.expected) << c.what;
        EXPECT_EQ(h->platform.hides, 0) << c.what;  // no drag started
        h->release();
        EXPECT_TRUE(h->take().empty()) << c.what;
    }

    // A double click: the first press drags (Begin, End at its release), the second resets; a
    // third quick press is a triple click and drags again.
    mix.set_plain(0.8f);
    auto h = harness(knob());
    press_at(*h, kCentre);
    h->release();
    EXPECT_EQ(h->take(), (std::vector<G>{{'b', &mix}, {'e', &mix}}));
    h->press();
    h->apply();
    EXPECT_EQ(h->take(), (std::vector<G>{{'b', &mix}, {'s', &mix, 0.5f}, {'e', &mix}}));
    h->release();
    h->press();
    EXPECT_EQ(h->take(), (std::vector<G>{{'b', &mix}}));
    EXPECT_EQ(h->platform.hides, 2);
}

TEST_F(KnobFixture, MovementWithoutAPositionIsIgnored) {
    // The toolkit reports no position (the pointer is over an overlay, or unknown): a move
    // must not count as a jump to (0, 0).
    auto h = harness(knob());
    press_at(*h, kCentre);
    h->out.clear();
    const tk::Event moved = tk::mouse::CursorMoved{{0, 0}};
    gestures::GestureShell shell(h->out, &h->platform);
    h->view->update(h->tree, moved, tk::Layout(h->node), tk::Cursor::unavailable(), shell, {0, 0, 48, 54});
    EXPECT_TRUE(h->out.empty());
    EXPECT_TRUE(h->platform.warps.empty());
    EXPECT_EQ(mix.value(), 0.5f);
}

TEST_F(KnobFixture, EveryWayADragEndsClosesItsEditAndShowsTheCursor) {
    // Disabled while dragged: the next event ends the edit.
    {
        auto h = harness(knob());
        press_at(*h, kCentre);
        widgets::Knob disabled = knob();
        disabled.disabled = true;
        h->rebuild(widgets::knob_element(disabled));
        h->move(30, 30);
        EXPECT_EQ(h->take(), (std::vector<G>{{'b', &mix}, {'e', &mix}}));
        EXPECT_EQ(h->platform.shows, 1);
        EXPECT_FALSE(h->captured);
    }
    // The knob left the tree mid-drag: its state's drop ends the edit through the editor.
    {
        auto h = harness(knob());
        press_at(*h, kCentre);
        h->rebuild(widgets::tab_switch_element({&other, "Other"}));
        EXPECT_EQ(h->platform.shows, 1);
        ASSERT_EQ(h->platform.dropped_ends.size(), 1u);
        EXPECT_EQ(h->platform.dropped_ends[0].param, &mix);
    }
    // The knob turned into the enumeration knob mid-drag: the float edit ends at once and no
    // Set reaches the enumeration without its own Begin.
    {
        auto h = harness(knob());
        press_at(*h, kCentre);
        widgets::Knob as_enum = knob();
        as_enum.param = nullptr;
        as_enum.enum_param = sync.get();
        h->rebuild(widgets::knob_element(as_enum));
        drag_by(*h, kCentre, -100);
        EXPECT_EQ(h->take(), (std::vector<G>{{'b', &mix}, {'e', &mix}}));
        EXPECT_EQ(h->platform.shows, 1);
        EXPECT_EQ(sync->value(), 0);
    }
    // A release stands for a lost pointer capture too.
    {
        auto h = harness(knob());
        press_at(*h, kCentre);
        h->release();
        EXPECT_EQ(h->take(), (std::vector<G>{{'b', &mix}, {'e', &mix}}));
        EXPECT_EQ(h->interaction(), tk::mouse::Interaction::Pointer);
    }
}

TEST_F(KnobFixture, RingDragSetsTheSlotAmountWhenItChanges) {
    widgets::Knob k = knob();
    k.ring_colors = std::vector<tk::Color>{tk::Color::hex(0x22C9DC)};
    k.ring_amount = &amount;
    k.depth_range = {0.4f, 0.6f};
    auto h = harness(k);
    h->move(kOnRing.x, kOnRing.y);
    EXPECT_EQ(h->interaction(), tk::mouse::Interaction::ResizingVertically);
    h->press();
    drag_by(*h, kOnRing, -30);
    h->release();
    const auto g = h->take();
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g.front(), (G{'b', &amount}));
    EXPECT_NEAR(g[g.size() - 2].value, 0.6f, 1e-5);  // amount 0 is 0.5 normalized, +0.1
    EXPECT_EQ(g.back(), (G{'e', &amount}));
    EXPECT_EQ(mix.value(), 0.5f);
    EXPECT_EQ(h->platform.shows, 1);
}

TEST_F(KnobFixture, AssignClickAndAssignDrag) {
    FloatParam dst{"Dst", 0.0f, FloatRange::linear(0.0f, 1.0f)};
    widgets::Knob k = knob();
    k.assign = widgets::KnobAssign{{{{ParamKind::Float, &dst}, 0.25f}}, {{{ParamKind::Float, &dst}, 0.75f}}, &amount};
    // A click (3 px or less of travel): only the click edits, as set-once.
    {
        auto h = harness(k);
        press_at(*h, kCentre);
        h->move(kCentre.x, kCentre.y - 2);
        h->move(kCentre.x, kCentre.y);
        h->release();
        EXPECT_EQ(h->take(), (std::vector<G>{{'o', &dst, 0.75f}}));
        EXPECT_EQ(h->platform.shows, 1);
    }
    // A drag: the assign edits, then the amount from plain 0 (normalized 0.5) follows.
    {
        amount.set_plain(0.8f);
        auto h = harness(k);
        press_at(*h, kCentre);
        h->move(kCentre.x, kCentre.y - 15);  // passes 3 px and moves the amount in one event
        h->release();
        EXPECT_EQ(h->take(),
                  (std::vector<G>{{'o', &dst, 0.25f}, {'b', &amount}, {'s', &amount, 0.55f}, {'e', &amount}}));
        EXPECT_EQ(h->platform.hides, 1);
        EXPECT_EQ(h->platform.shows, 1);
    }
}

// The dial's value arc at a point of the scale, rendered.
struct DialCase {
    const char* what;
    float value;
    bool bipolar, disabled;
    tk::Color at_quarter, at_three_quarters;  // the scale's colour at u = 0.25 and u = 0.75
};

TEST_F(KnobFixture, ValueArcFollowsTheValueFromItsStart) {
    const tk::Color accent{1.0f, 0.5411765f, 0.23921569f, 1.0f};
    const tk::Color rule = tk::Color::hex(0x24282D), faint = tk::Color::hex(0x3A3F46);
    const DialCase cases[] = {
        {"unipolar at 0: the track only", 0.0f, false, false, rule, rule},
        {"unipolar at 1", 1.0f, false, false, accent, accent},
        {"unipolar at 0.5", 0.5f, false, false, accent, rule},
        {"bipolar at the middle: the track only", 0.5f, true, false, rule, rule},
        {"bipolar at 0.9: from the top to the right", 0.9f, true, false, rule, accent},
        {"disabled", 1.0f, false, true, faint, faint},
    };
    // The scale runs 270 degrees from lower left, radius 15 about (24, 18).
    auto point = [](float u) {
        const float a = 3.926991f + 4.712389f * u;
        return tk::Point{24 + std::sin(a) * 15, 18 - std::cos(a) * 15};
    };
    for (const DialCase& c : cases) {
        mix.set_plain(c.value);
        widgets::Knob k = knob();
        k.bipolar = c.bipolar;
        k.disabled = c.disabled;
        tk::Element<gestures::ParamGesture> view = widgets::knob_element(k);
        const tk::Image img = tk::render_offscreen(view, {48, 54}, 1.0f);
        for (const auto& [u, want] : {std::pair{0.25f, c.at_quarter}, std::pair{0.75f, c.at_three_quarters}}) {
            const tk::Point p = point(u);
            const tk::Color got = img.pixel(int(p.x), int(p.y));
            EXPECT_NEAR(got.r, want.r, 0.08f) << c.what << " at " << u;
            EXPECT_NEAR(got.g, want.g, 0.08f) << c.what << " at " << u;
            EXPECT_NEAR(got.b, want.b, 0.08f) << c.what << " at " << u;
        }
    }
}

TEST_F(KnobFixture, ModulationRingIsAnArcADotOrGreyForSeveralSources) {
    const tk::Color cyan = tk::Color::hex(0x22C9DC), caption = tk::Color::hex(0x9AA0A8);
    auto ring_point = [](float u) {  // the modulation ring, radius 12
        const float a = 3.926991f + 4.712389f * u;
        return tk::Point{24 + std::sin(a) * 12, 18 - std::cos(a) * 12};
    };
    struct Case {
        const char* what;
        std::vector<tk::Color> colours;
        std::array<float, 2> range;
        float probe;
        tk::Color want;
    };
    const Case cases[] = {
        {"one source: its colour", {cyan}, {0.8f, 0.2f}, 0.5f, cyan},
        {"two sources: grey", {cyan, tk::Color::hex(0xFF0000)}, {0.2f, 0.8f}, 0.5f, caption},
        {"zero width: a dot at the position", {cyan}, {0.3f, 0.3f}, 0.3f, cyan},
    };
    for (const Case& c : cases) {
        widgets::Knob k = knob();
        k.ring_colors = c.colours;
        k.depth_range = c.range;
        tk::Element<gestures::ParamGesture> view = widgets::knob_element(k);
        const tk::Image img = tk::render_offscreen(view, {48, 54}, 1.0f);
        const tk::Point p = ring_point(c.probe);
        const tk::Color got = img.pixel(int(std::lround(p.x)), int(std::lround(p.y)));
        EXPECT_NEAR(got.r, c.want.r, 0.12f) << c.what;
        EXPECT_NEAR(got.g, c.want.g, 0.12f) << c.what;
        EXPECT_NEAR(got.b, c.want.b, 0.12f) << c.what;
    }
}

}  // namespace
