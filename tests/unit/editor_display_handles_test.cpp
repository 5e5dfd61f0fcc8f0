// The displays' shared plot conventions and handle machinery: the logarithmic axis, column
// sampling, the curve fill, and how pointer events become press, drag, release, double click
// and hover results.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "pallidor/src/displays/handle_drag.hpp"
#include "pallidor/src/displays/layer_cache.hpp"
#include "pallidor/src/displays/plot_conventions.hpp"
#include "toolkit/runtime/image.hpp"

namespace quorle::pallidor::displays {
namespace {

namespace tk = quorle::toolkit;
using Kind = HandleEvent::Kind;
// NaN compares false with everything, itself included, so a clamp built on comparisons can let it
// through. The tests feed it in as a frequency, width or coordinate and expect a definite finite
// result back.
constexpr float kHandleNaN = std::numeric_limits<float>::quiet_NaN();

// The axis runs logarithmically from 20 Hz to 20 kHz, three decades, so each decade takes a third
// of the width. 1000 Hz lies at ln(50) / ln(1000) = 0.56632, and 100 Hz and 10 kHz lie 0.33333 to
// either side of it.
TEST(EditorPlotConventions, LogAxisPutsTheDecadesWhereTheGridExpectsThem) {
    struct Case {
        float hz, fraction;
    };
    // Inputs off the axis are held to its ends: 5 and -3 give 0, 1e9 gives 1. NaN counts as the
    // low end.
    for (const Case c : {Case{20, 0}, Case{100, 0.23299f}, Case{1000, 0.56632334f}, Case{10000, 0.89965665f},
                         Case{20000, 1}, Case{5, 0}, Case{1e9f, 1}, Case{kHandleNaN, 0}, Case{-3, 0}}) {
        EXPECT_NEAR(log_freq_fraction(c.hz), c.fraction, 2e-6f) << c.hz;
    }
    // The inverse holds the position to the axis.
    EXPECT_NEAR(log_freq_at(8, 300, 8 + 0.56632334f * 300), 1000.0f, 0.05f);
    // With a left edge of 8 and a width of 300 the axis covers x 8 to 308, so -50 and 900 fall off
    // either side.
    EXPECT_FLOAT_EQ(log_freq_at(8, 300, -50), 20.0f);
    EXPECT_FLOAT_EQ(log_freq_at(8, 300, 900), 20000.0f);
    EXPECT_FLOAT_EQ(log_freq_at(8, 300, kHandleNaN), 20.0f);
}

TEST(EditorPlotConventions, ColumnsFollowTheWholePixelsOfThePlot) {
    EXPECT_EQ(column_count(300.7f), 300u);
    EXPECT_EQ(column_count(0), 0u);
    EXPECT_EQ(column_count(-4), 0u);
    EXPECT_EQ(column_count(kHandleNaN), 0u);
    // Converting an infinite float to an integer is undefined in C++, so the value has to be
    // limited before the cast. The test asks for a very large count, not an exact one.
    EXPECT_GT(column_count(std::numeric_limits<float>::infinity()), 1u << 30) << "saturates, no overflow";
    EXPECT_FLOAT_EQ(column_freq(0, 300), 20.0f);
    // Halfway along a logarithmic axis is the geometric mean of its ends: 20 * sqrt(1000) is about
    // 632.5 Hz, not the 10010 Hz of a linear axis.
    EXPECT_NEAR(column_freq(150, 300), 20.0f * std::sqrt(1000.0f), 0.01f);
    // The inset area: 8 px each side, at least 1 px.
    const PlotArea a = plot_area({10, 20, 100, 60});
    // Worked through: 10 + 8 = 18, 20 + 8 = 28, 100 - 16 = 84 and 60 - 16 = 44.
    EXPECT_EQ(a.rect(), (tk::Rect{18, 28, 84, 44}));
    // Here the inset would leave -6 by -12, so both sides are raised to 1.
    EXPECT_EQ(plot_area({0, 0, 10, 4}).rect(), (tk::Rect{8, 8, 1, 1}));
}

TEST(EditorPlotConventions, HandlesOffThePlotAreHeldAtItsEdge) {
    const tk::Rect plot{8, 8, 100, 50};
    // The plot spans x 8 to 108 and y 8 to 58. Each coordinate is held on its own, so x stays 50
    // while y comes back from 500 to 58.
    EXPECT_EQ(clamp_to_rect({50, 500}, plot), (tk::Point{50, 58}));
    EXPECT_EQ(clamp_to_rect({-9, -9}, plot), (tk::Point{8, 8}));
    // A NaN coordinate goes to the low edge and leaves the other one as it was.
    EXPECT_EQ(clamp_to_rect({kHandleNaN, 20}, plot), (tk::Point{8, 20}));
    EXPECT_EQ(clamp_to_rect({30, 20}, plot), (tk::Point{30, 20}));
}

// The fill covers each column from the curve to the baseline, above or below it, and leaves
// out columns within half a pixel of it.
TEST(EditorPlotConventions, CurveFillSpansFromTheCurveToTheBaseline) {
    std::vector<tk::Point> pts;
    for (int i = 0; i < 40; ++i) {
        // Four runs of ten columns against a baseline at y 50: x 10 to 19 at 10, 20 to 29 at 30,
        // 30 to 39 at 50.3, just past the baseline, and 40 to 49 at 45.
        const float y = i < 10 ? 10.0f : i < 20 ? 30.0f : i < 30 ? 50.3f : 45.0f;
        pts.push_back({float(10 + i), y});
    }
    tk::Image img(64, 64);
    cairo_t* cr = cairo_create(img.surface());
    {
        // The inner scope ends the renderer's life before the cairo context it draws on is
        // destroyed.
        tk::Renderer r(cr);
        fill_curve_columns(r, pts, 1.0f, 50.0f, tk::kWhite);
        r.finish();
    }
    cairo_destroy(cr);
    EXPECT_GT(img.pixel(14, 20).a, 0.99f) << "above the baseline";
    EXPECT_EQ(img.pixel(14, 8).a, 0.0f) << "nothing above the curve";
    EXPECT_GT(img.pixel(25, 40).a, 0.99f);
    EXPECT_EQ(img.pixel(25, 25).a, 0.0f);
    // Row 50 is where a 0.3 px sliver would show as faint antialiasing, so an alpha of exactly
    // zero proves that the column was left out.
    EXPECT_EQ(img.pixel(35, 50).a, 0.0f) << "0.3 px from the baseline: no fill";
    EXPECT_GT(img.pixel(45, 47).a, 0.99f);
    EXPECT_EQ(img.pixel(52, 47).a, 0.0f) << "nothing right of the last column";
}

// A layer painted from the cache gives the pixels direct drawing gives, also at a fractional
// scale and offset, and is recorded again only when asked or when the transform changes.
TEST(EditorLayerCache, PaintsWhatDirectDrawingPaintsAndRecordsOnlyWhenNeeded) {
    const tk::Rect area{3, 4, 50, 30};
    auto draw_layer = [&](tk::Renderer& r) {
        fill_rounded_rect(r, area, 4, tk::Color{0.2f, 0.3f, 0.4f, 1});
        // The translucent line over the filled rectangle makes the layer depend on blending as
        // well as on coverage.
        stroke_line(r, {5, 30}, {50, 6}, 1.75f, tk::Color{1.0f, 0.54f, 0.24f, 0.8f});
    };
    // Shared by the render calls below, so its recording count adds up across them and their order
    // matters.
    LayerCache cache;
    auto render = [&](float scale, bool through_cache, bool stale) {
        tk::Image img(120, 80);
        cairo_t* cr = cairo_create(img.surface());
        // Translating before scaling keeps the offset at 0.3 and 0.6 device pixels whatever the
        // scale, so edges fall between pixels.
        cairo_translate(cr, 0.3, 0.6);
        cairo_scale(cr, scale, scale);
        {
            tk::Renderer r(cr);
            if (through_cache) {
                cache.draw(r, area.expanded(2), stale, draw_layer);
            } else {
                draw_layer(r);
            }
            r.finish();
        }
        cairo_destroy(cr);
        return img;
    };
    const tk::Image direct = render(1.75f, false, false);
    const tk::Image cached = render(1.75f, true, true);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            const tk::Color a = direct.pixel(x, y), b = cached.pixel(x, y);
            ASSERT_NEAR(a.a, b.a, 1.5f / 255) << x << " " << y;
            // Colours are compared multiplied by alpha, because at low alpha the plain channel
            // values carry large rounding errors that cannot be seen.
            ASSERT_NEAR(a.r * a.a, b.r * b.a, 1.5f / 255) << x << " " << y;
        }
    }
    // Same scale and not stale: the recording made for the cached image above is reused, so the
    // count stays at 1.
    render(1.75f, true, false);
    EXPECT_EQ(cache.recordings(), 1u);
    render(1.0f, true, false);
    EXPECT_EQ(cache.recordings(), 2u) << "another scale";
    render(1.0f, true, true);
    EXPECT_EQ(cache.recordings(), 3u) << "stale inputs";
}

// A layer told which part it covers opaquely copies that part instead of blending it: over
// something already drawn, the pixels are exactly those of a blended paint.
TEST(EditorLayerCache, CopyingTheOpaquePartGivesTheBlendedPixels) {
    // The fractional bounds put the panel's edges inside pixels. Copying such a partly covered
    // pixel would wipe out the colour beneath it, so the opaque part has to stop short of them.
    const tk::Rect bounds{3.3f, 4.6f, 90, 50};
    auto draw_layer = [&](tk::Renderer& r) {
        panel_backdrop(r, bounds);
        stroke_line(r, {5, 30}, {90, 6}, 1.75f, tk::Color{1.0f, 0.54f, 0.24f, 0.8f});
    };
    for (const float scale : {1.0f, 1.75f}) {
        auto render = [&](bool copy_opaque) {
            // A fresh cache for each image, so the two renders differ only in how the recorded
            // layer is put down.
            LayerCache cache;
            tk::Image img(200, 120);
            cairo_t* cr = cairo_create(img.surface());
            cairo_set_source_rgb(cr, 0.9, 0.1, 0.3);  // what lies under the display
            cairo_paint(cr);
            cairo_translate(cr, 0.3, 0.6);
            cairo_scale(cr, scale, scale);
            {
                tk::Renderer r(cr);
                cache.draw(r, bounds.expanded(2), true, draw_layer,
                           copy_opaque ? std::optional(backdrop_interior(bounds)) : std::nullopt);
                r.finish();
            }
            cairo_destroy(cr);
            return img;
        };
        const tk::Image blended = render(false), copied = render(true);
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                const tk::Color a = blended.pixel(x, y), b = copied.pixel(x, y);
                // Exact equality, with no tolerance as in the test above: both images come from a
                // cached layer, so copying must not alter even a rounding step.
                ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << " " << y << " at " << scale;
            }
        }
    }
}

// ---- nearest_handle ----

TEST(EditorHandleDrag, NearestHandleTakesTheNearerAndTheEarlierOnATie) {
    struct Case {
        std::vector<tk::Point> handles;
        tk::Point at;
        // The index of the handle taken, or empty when none is within reach.
        std::optional<std::size_t> expect;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {20, 0}}, {10, 0}, 0},         // equally near: the earlier
        {{{0, 0}, {15, 0}}, {9, 0}, 1},          // a strictly nearer later one
        {{{0, 0}}, {10, 0}, 0},                  // 10.0 px is taken
        {{{0, 0}}, {10.01f, 0}, std::nullopt},   // 10.01 px is not
        {{{kHandleNaN, 0}, {3, 0}}, {0, 0}, 1},  // a NaN handle is never taken
        {{}, {0, 0}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(nearest_handle(cases[i].handles, cases[i].at), cases[i].expect) << i;
}

// ---- handle_drag_event ----

class HandleDragEvents : public ::testing::Test {
protected:
    const tk::Rect bounds{0, 0, 200, 100};
    std::vector<tk::Point> handles{{50, 50}, {150, 50}, {100, 105}};  // the last lies below the bounds
    // Carries the drag, hover and modifier state from one event to the next; each test starts with
    // a new one.
    HandleDragState s;
    // The clock moves only when a test adds to it, which makes double click timing exact.
    tk::mouse::Click::Clock::time_point now{std::chrono::seconds(100)};

    // The handles stay where they are while a drag runs, so reported positions come from the drag
    // state and not from a handle that follows the pointer.
    HandleEvent send(const tk::Event& e, tk::Cursor c) { return handle_drag_event(s, e, c, bounds, handles, now); }
    HandleEvent move(tk::Point p) { return send(tk::mouse::CursorMoved{p}, tk::Cursor::at(p)); }
    HandleEvent press(tk::Point p) { return send(tk::mouse::ButtonPressed{}, tk::Cursor::at(p)); }
    HandleEvent release(tk::Cursor c) { return send(tk::mouse::ButtonReleased{}, c); }
    // The result is dropped: the change matters through what it leaves in the state for later
    // moves.
    void shift(bool down) {
        tk::keyboard::Modifiers m;
        m.bits = down ? tk::keyboard::Modifiers::kShift : 0;
        send(tk::keyboard::ModifiersChanged{m}, tk::Cursor::unavailable());
    }
};

TEST_F(HandleDragEvents, PressDragReleaseMoveByThePointersTravelAnywhere) {
    // The pointer is 3 px right of and 4 px above the handle, 5 px away and so within reach. That
    // offset must not make the handle jump to the pointer.
    EXPECT_TRUE(press({53, 46}).is(Kind::Press));
    EXPECT_TRUE(s.dragging);
    EXPECT_EQ(handle_drag_interaction(s), tk::mouse::Interaction::Grabbing);
    const HandleEvent d = move({400, -30});  // far outside: not clamped
    EXPECT_TRUE(d.is(Kind::Drag));
    EXPECT_EQ(d.index, 0u);
    // The pointer travelled 400 - 53 = 347 and -30 - 46 = -76, so (50, 50) becomes (397, -26).
    EXPECT_EQ(d.position, (tk::Point{397, -26})) << "the handle (50, 50) moved as far as the pointer";
    const HandleEvent r = release(tk::Cursor::at({400, -30}));
    EXPECT_TRUE(r.is(Kind::Release));
    EXPECT_EQ(r.index, 0u);
    EXPECT_FALSE(s.dragging);
    EXPECT_TRUE(release(tk::Cursor::at({0, 0})).is(Kind::None)) << "a second release ends nothing";
}

TEST_F(HandleDragEvents, AReleaseWithNoKnownPointerStillEndsTheDrag) {
    press({150, 50});
    move({190, 60});
    // Released outside the window, or the window lost the pointer: the toolkit knows no position.
    const HandleEvent r = release(tk::Cursor::unavailable());
    EXPECT_TRUE(r.is(Kind::Release));
    EXPECT_EQ(r.index, 1u);
    EXPECT_FALSE(s.dragging);
}

TEST_F(HandleDragEvents, PressesAwayFromHandlesAndOtherButtonsDoNothing) {
    // The nearest handles are about 58 px away, well beyond the 10 px reach.
    EXPECT_TRUE(press({100, 20}).is(Kind::None));
    EXPECT_FALSE(s.dragging);
    EXPECT_TRUE(send(tk::mouse::ButtonPressed{tk::mouse::Button::Right}, tk::Cursor::at({50, 50})).is(Kind::None));
    EXPECT_TRUE(press({50, 50}).is(Kind::Press));
    EXPECT_TRUE(send(tk::mouse::ButtonReleased{tk::mouse::Button::Right}, tk::Cursor::at({50, 50})).is(Kind::None));
    EXPECT_TRUE(s.dragging) << "only the left button ends the drag";
}

TEST_F(HandleDragEvents, DoubleClickResetsWithoutDraggingAndAThirdClickDragsAgain) {
    EXPECT_TRUE(press({50, 50}).is(Kind::Press));
    release(tk::Cursor::at({50, 50}));
    now += std::chrono::milliseconds(100);
    // A press 1 px from the first still pairs with it, so a slightly unsteady hand can double
    // click.
    const HandleEvent dbl = press({51, 50});
    EXPECT_TRUE(dbl.is(Kind::DoubleClick));
    EXPECT_EQ(dbl.index, 0u);
    EXPECT_FALSE(s.dragging);
    EXPECT_TRUE(release(tk::Cursor::at({51, 50})).is(Kind::None));
    now += std::chrono::milliseconds(100);
    EXPECT_TRUE(press({51, 50}).is(Kind::Press)) << "a triple click drags";
    // Too slow for a double click.
    release(tk::Cursor::at({51, 50}));
    now += std::chrono::seconds(2);
    EXPECT_TRUE(press({50, 50}).is(Kind::Press));
}

TEST_F(HandleDragEvents, HoverIsLimitedToTheBoundsButAPressIsNot) {
    EXPECT_TRUE(move({52, 52}).is(Kind::HoverChanged));
    EXPECT_TRUE(s.hovered);
    EXPECT_EQ(handle_drag_interaction(s), tk::mouse::Interaction::Grab);
    EXPECT_TRUE(move({53, 52}).is(Kind::None)) << "same handle: no change";
    // The pointer jumps straight from handle 0 to handle 1. The hover flag stays true, so the
    // change has to be found by comparing the index.
    EXPECT_TRUE(move({148, 50}).is(Kind::HoverChanged)) << "another handle";
    EXPECT_EQ(s.hovered_index, 1u);
    EXPECT_TRUE(move({100, 20}).is(Kind::HoverChanged)) << "off every handle";
    EXPECT_FALSE(s.hovered);
    // The handle below the bounds: within 10 px but outside, so no hover; a press takes it.
    EXPECT_TRUE(move({100, 101}).is(Kind::None));
    EXPECT_FALSE(s.hovered);
    // (100, 101) is 4 px from the handle at (100, 105) but past the bottom bound of 100. Handles
    // drawn over the edge can thus still be taken.
    const HandleEvent p = press({100, 101});
    EXPECT_TRUE(p.is(Kind::Press));
    EXPECT_EQ(p.index, 2u);
}

TEST_F(HandleDragEvents, LeavingTheWindowDropsTheHover) {
    // Hovers a handle first; without that, leaving would change nothing and report no event.
    move({50, 50});
    EXPECT_TRUE(send(tk::mouse::CursorLeft{}, tk::Cursor::unavailable()).is(Kind::HoverChanged));
    EXPECT_FALSE(s.hovered);
    EXPECT_EQ(handle_drag_interaction(s), tk::mouse::Interaction::None);
}

TEST_F(HandleDragEvents, ShiftMovesTheDraggedPointByATenthWithoutJumps) {
    press({50, 50});
    move({60, 50});
    shift(true);
    // Counted from the last position, (60, 50): 100 right and 20 up become 10 and 2, giving (70,
    // 48).
    EXPECT_EQ(move({160, 30}).position, (tk::Point{70, 48})) << "100 px right, 20 up, a tenth of it";
    shift(false);
    // Travel is counted afresh from the moment Shift changes: 10 px more gives x 80. Counting from
    // the press at full rate would jump to (170, 30).
    EXPECT_EQ(move({170, 30}).position, (tk::Point{80, 48})) << "one to one again, from where it was";
    // Shift held at the press: fine from the start.
    release(tk::Cursor::at({170, 30}));
    // Moves the clock on so that the next press counts as a single click and starts a drag.
    now += std::chrono::seconds(1);
    shift(true);
    press({150, 50});
    EXPECT_EQ(move({250, 50}).position, (tk::Point{160, 50}));
}

}  // namespace
}  // namespace quorle::pallidor::displays
