// The header oscilloscope's column bars and the drawing primitives, checked on their numbers
// and on offscreen pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/displays/scope_display.hpp"
#include "toolkit/runtime/image.hpp"

namespace quorle::pallidor::displays {
namespace {

struct Bar {
    std::size_t i;
    float top, height;
};

std::vector<Bar> bars_of(const std::array<float, kOscWindow>& samples, const toolkit::Rect& bounds) {
    std::vector<Bar> out;
    for_each_scope_bar(samples, scope_plot(bounds), [&](std::size_t i, float top, float h) {
        out.push_back({i, top, h});
    });
    return out;
}

constexpr toolkit::Rect kHeaderScope{0, 0, 112, 32};  // plot 96 x 16, centre line at 16

TEST(EditorScopeDisplay, SilenceIsAFlatBandFromTheCentreDown) {
    const auto bars = bars_of({}, kHeaderScope);
    ASSERT_EQ(bars.size(), 96u);
    for (const auto& b : bars) {
        EXPECT_FLOAT_EQ(b.top, 16.0f);
        EXPECT_FLOAT_EQ(b.height, 1.5f);
    }
}

TEST(EditorScopeDisplay, FullScaleStopsAtNinetyPercentOfThePlot) {
    std::array<float, kOscWindow> s{};
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = k % 2 ? 5.0f : -5.0f;  // far beyond full scale
    for (const auto& b : bars_of(s, kHeaderScope)) {
        EXPECT_FLOAT_EQ(b.top, 16.0f - 0.45f * 16);
        EXPECT_FLOAT_EQ(b.top + b.height, 16.0f + 0.45f * 16);
    }
}

TEST(EditorScopeDisplay, NanSamplesAreSkippedAndAllNanColumnsCountAsZero) {
    std::array<float, kOscWindow> s{};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Column 0 (samples 0..10): all NaN. Column 1 (11..21): one NaN among 0.5s.
    for (std::size_t k = 0; k < 11; ++k) s[k] = nan;
    for (std::size_t k = 11; k < 22; ++k) s[k] = 0.5f;
    s[15] = nan;
    const auto bars = bars_of(s, kHeaderScope);
    EXPECT_FLOAT_EQ(bars[0].top, 16.0f);
    EXPECT_FLOAT_EQ(bars[0].height, 1.5f);
    // Column 1 sits at 0.5 and joins column 0's band.
    EXPECT_FLOAT_EQ(bars[1].top, 16.0f - 0.5f * 7.2f);
    EXPECT_FLOAT_EQ(bars[1].top + bars[1].height, 16.0f);
}

TEST(EditorScopeDisplay, ColumnCountFollowsThePlotWidth) {
    std::array<float, kOscWindow> s;
    s.fill(1.0f);
    // Wider than the window: columns without samples count as zero.
    const auto wide = bars_of(s, {0, 0, 2048 + 16, 32});
    ASSERT_EQ(wide.size(), 2048u);
    // Half the columns hold a sample at full scale, the other half none (zero): joined, the band
    // runs from full scale down to the centre line all the way.
    const float cy = 16.0f, full = cy - 0.45f * 16;
    for (std::size_t i = 1; i < wide.size(); ++i) {
        EXPECT_FLOAT_EQ(wide[i].top, full) << i;
        EXPECT_FLOAT_EQ(wide[i].top + wide[i].height, cy) << i;
    }
    // Bounds of 16 px or less: one column over all samples.
    const auto narrow = bars_of(s, {0, 0, 10, 10});
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_FLOAT_EQ(narrow[0].top, 8.0f + 0.5f - 0.45f);
}

// Draws with a fresh renderer into a transparent image.
template <class F>
toolkit::Image draw(int w, int h, F&& f) {
    toolkit::Image img(w, h);
    cairo_t* cr = cairo_create(img.surface());
    {
        toolkit::Renderer r(cr);
        f(r);
        EXPECT_TRUE(r.finish());
    }
    cairo_destroy(cr);
    return img;
}

int painted(const toolkit::Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y).a > 0) ++n;
    return n;
}

TEST(EditorDrawPrimitives, StrokesDrawWhereTheyShouldAndAnEmptyPolylineDrawsNothing) {
    EXPECT_EQ(painted(draw(40, 40, [](auto& r) { stroke_polyline(r, {}, 2, toolkit::kWhite); })), 0);
    const auto line = draw(40, 40, [](auto& r) { stroke_line(r, {5, 20}, {35, 20}, 2, toolkit::kWhite); });
    EXPECT_GT(line.pixel(20, 20).a, 0.9f);
    EXPECT_EQ(line.pixel(20, 10).a, 0.0f);
    // Arc angles run clockwise from 12 o'clock; swapped ends draw the same arc.
    auto quarter = [](float a, float b) {
        return draw(40, 40, [=](auto& r) { stroke_arc(r, {20, 20}, 10, a, b, 2, toolkit::kWhite); });
    };
    const auto right = quarter(0, 1.5707964f), swapped = quarter(1.5707964f, 0);
    EXPECT_GT(right.pixel(27, 13).a, 0.5f) << "between 12 and 3 o'clock";
    EXPECT_EQ(right.pixel(13, 27).a, 0.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(right.pixel(x, y), swapped.pixel(x, y));
}

TEST(EditorDrawPrimitives, PanelBackdropAndFills) {
    const auto img = draw(60, 40, [](auto& r) { panel_backdrop(r, {0, 0, 60, 30}); });
    const toolkit::Color inside = img.pixel(30, 20);
    EXPECT_NEAR(inside.r, 0x0A / 255.f, 1.5f / 255);
    EXPECT_NEAR(inside.b, 0x0D / 255.f, 1.5f / 255);
    EXPECT_LT(img.pixel(30, 1).r + 0.001f, inside.r + 0.001f) << "the inner shadow darkens the top";
    EXPECT_GT(img.pixel(30, 30).a, 0.0f) << "the highlight lies just below the bottom edge";
    // A thin panel caps the shadow fraction and draws without trouble.
    EXPECT_FLOAT_EQ(inner_shadow_stop(0), 0.5f);
    EXPECT_FLOAT_EQ(inner_shadow_stop(12), 0.25f);
    const auto disc = draw(20, 20, [](auto& r) { fill_circle(r, {10, 10}, 5, toolkit::kWhite); });
    EXPECT_GT(disc.pixel(10, 10).a, 0.99f);
    EXPECT_EQ(disc.pixel(5, 5).a, 0.0f) << "a disc, not a square";
}

TEST(EditorDrawPrimitives, TextWidthEstimateCountsCharactersNotBytes) {
    EXPECT_FLOAT_EQ(text_width_estimate("é", 10), 6.0f);
    EXPECT_FLOAT_EQ(text_width_estimate("Hz", 9), 9 * 2 * 0.6f);
    EXPECT_FLOAT_EQ(text_width_estimate("", 9), 0.0f);
}

TEST(EditorDrawPrimitives, PathBoxesSkipNanAndCountWholeCircles) {
    PathBuilder b;
    b.include({1, 2});
    b.include({std::numeric_limits<float>::quiet_NaN(), 10});
    b.include({5, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(b.box, (toolkit::Rect{1, 2, 4, 8}));
    const auto arc = arc_path({10, 10}, 3, 0, 0.5f);
    EXPECT_EQ(arc.box, (toolkit::Rect{7, 7, 6, 6}));
}

}  // namespace
}  // namespace quorle::pallidor::displays
