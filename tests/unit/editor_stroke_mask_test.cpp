// The stroke mask of the animated displays: its strokes against cairo's own strokes of the same
// polylines (through `stroke_polyline`) at scale 1.0 and 1.75, what it leaves alone (the clip, a
// transform it cannot keep round), and that a frame which fits the mask allocates nothing.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pallidor/src/displays/plot_conventions.hpp"
#include "pallidor/src/displays/stroke_mask.hpp"
#include "toolkit/runtime/image.hpp"

namespace quorle::pallidor::displays {
namespace {

namespace tk = quorle::toolkit;

constexpr int kSize = 200;  // logical px

// A comb with deep, steep notches, like the flanger's (a point every 2 px).
std::vector<Point> comb() {
    std::vector<Point> p;
    for (int i = 0; i <= 180; i += 2) {
        const float level = std::fabs(std::cos(static_cast<float>(i) * 0.11f));
        p.push_back({10.0f + static_cast<float>(i), 20.0f + 150.0f * (1.0f - std::pow(level, 0.3f))});
    }
    return p;
}

// A slow sine, like a chorus voice's trace (a point every 3 px).
std::vector<Point> trace() {
    std::vector<Point> p;
    for (int i = 0; i <= 180; i += 3)
        p.push_back({10.0f + i, 100.0f + 12.0f * std::sin(static_cast<float>(i) * 0.05f)});
    return p;
}

struct Case {
    std::string name;
    std::vector<Point> points;
    float width;
};

std::vector<Case> cases() {
    return {
        {"comb 1.8", comb(), 1.8f},
        {"comb 1.2", comb(), 1.2f},
        {"trace 1.8", trace(), 1.8f},
        {"diagonal and back", {{20, 20}, {150, 170}, {160, 30}}, 2.5f},
        {"hairline", {{20, 40.3f}, {180, 47.7f}}, 0.6f},
        {"zero length: a dot", {{50.2f, 60.7f}, {50.2f, 60.7f}}, 6.0f},
    };
}

// The stroke in white on a transparent image, as the mask or as cairo draws it.
tk::Image render(const std::vector<Point>& pts, float width, float scale, bool through_mask, StrokeMask& mask) {
    tk::Image img(static_cast<int>(std::lround(kSize * scale)), static_cast<int>(std::lround(kSize * scale)));
    cairo_t* cr = cairo_create(img.surface());
    cairo_scale(cr, scale, scale);
    {
        tk::Renderer r(cr);
        if (through_mask) {
            mask.stroke(r, pts, width, tk::kWhite);
        } else {
            stroke_polyline(r, pts, width, tk::kWhite);
        }
        r.finish();
    }
    cairo_destroy(cr);
    return img;
}

struct Difference {
    double ink_a = 0, ink_b = 0;  // summed coverage
    float largest = 0;            // largest difference of one pixel, 0..1
    int over_quarter = 0;         // pixels that differ by more than a quarter
};

Difference compare(const tk::Image& a, const tk::Image& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const float pa = a.pixel(x, y).a, pb = b.pixel(x, y).a;
            d.ink_a += pa;
            d.ink_b += pb;
            d.largest = std::max(d.largest, std::fabs(pa - pb));
            d.over_quarter += std::fabs(pa - pb) > 0.25f;
        }
    }
    return d;
}

// The same stroke as cairo's, pixel for pixel within antialiasing: the same ink, hardly any pixel
// off by a quarter (the sharpest notch tips, where cairo's round join is a polygon) and none by
// more than 0.6.
TEST(EditorStrokeMask, StrokesAsCairoStrokesTheSamePolyline) {
    for (const Case& c : cases()) {
        for (const float scale : {1.0f, 1.75f}) {
            StrokeMask mask;
            const tk::Image ref = render(c.points, c.width, scale, false, mask);
            const tk::Image ours = render(c.points, c.width, scale, true, mask);
            const Difference d = compare(ref, ours);
            SCOPED_TRACE(c.name + " at " + std::to_string(scale));
            ASSERT_GT(d.ink_a, 1.0);
            EXPECT_NEAR(d.ink_b / d.ink_a, 1.0, 0.03) << "the same ink";
            EXPECT_LT(d.largest, 0.6f);
            EXPECT_LE(d.over_quarter, static_cast<int>(0.01 * d.ink_a) + 2);
        }
    }
}

// The fill under a curve and its stroke as one picture against the two painted in turn with
// cairo, over a background they blend with: taken by the mask (columns above the baseline, an
// opaque colour) and drawn in turn (a column below the baseline, a translucent colour).
TEST(EditorStrokeMask, FillAndStrokeAsOnePictureMatchesPaintingThemInTurn) {
    std::vector<Point> below = comb();
    below[40].y = 180.0f;  // under the baseline at 175
    const struct {
        std::string name;
        std::vector<Point> points;
        tk::Color colour;
    } fills[] = {
        {"comb", comb(), tk::Color{1.0f, 0.54f, 0.24f, 1.0f}},
        {"a column below the baseline", below, tk::Color{1.0f, 0.54f, 0.24f, 1.0f}},
        {"translucent", comb(), tk::Color{0.13f, 0.79f, 0.86f, 0.85f}},
    };
    constexpr float kBaseline = 175.0f, kFillAlpha = 0.12f;
    for (const auto& f : fills) {
        for (const float scale : {1.0f, 1.75f}) {
            auto draw = [&](bool through_mask) {
                StrokeMask mask;
                tk::Image img(static_cast<int>(std::lround(kSize * scale)),
                              static_cast<int>(std::lround(kSize * scale)));
                cairo_t* cr = cairo_create(img.surface());
                cairo_set_source_rgb(cr, 0.2, 0.3, 0.6);
                cairo_paint(cr);
                cairo_scale(cr, scale, scale);
                {
                    tk::Renderer r(cr);
                    if (through_mask) {
                        mask.fill_and_stroke(r, f.points, 2.0f, kBaseline, kFillAlpha, 1.8f, f.colour);
                    } else {
                        fill_curve_columns(r, f.points, 2.0f, kBaseline, f.colour.with_alpha(kFillAlpha));
                        stroke_polyline(r, f.points, 1.8f, f.colour);
                    }
                    r.finish();
                }
                cairo_destroy(cr);
                return img;
            };
            const tk::Image ref = draw(false), ours = draw(true);
            SCOPED_TRACE(f.name + " at " + std::to_string(scale));
            float largest = 0;
            double total = 0;
            for (int y = 0; y < ref.height(); ++y) {
                for (int x = 0; x < ref.width(); ++x) {
                    const tk::Color a = ref.pixel(x, y), b = ours.pixel(x, y);
                    const float d = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
                    largest = std::max(largest, d);
                    total += d;
                }
            }
            EXPECT_LT(largest, 0.6f);
            EXPECT_LT(total / (ref.width() * ref.height()), 0.01) << "on average within a percent";
            // Deep inside the fill: the background under the colour at the fill's alpha, exactly.
            const tk::Color inside = ours.pixel(static_cast<int>(100 * scale), static_cast<int>(172 * scale));
            EXPECT_NEAR(inside.b, 0.6f * (1 - kFillAlpha * f.colour.a) + f.colour.b * kFillAlpha * f.colour.a,
                        2.0f / 255);
        }
    }
}

TEST(EditorStrokeMask, DrawsNothingForNoSegmentAndLeavesOutNonFinitePoints) {
    StrokeMask mask;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<Point>& pts :
         {std::vector<Point>{}, std::vector<Point>{{50, 50}}, std::vector<Point>{{nan, 50}, {80, 80}}}) {
        const tk::Image img = render(pts, 2.0f, 1.0f, true, mask);
        EXPECT_EQ(compare(img, img).ink_a, 0.0) << pts.size() << " points";
    }
    // A NaN point breaks the line: the segments on either side of it are drawn.
    const tk::Image img = render({{20, 20}, {60, 20}, {nan, nan}, {100, 100}, {140, 100}}, 2.0f, 1.0f, true, mask);
    EXPECT_GT(img.pixel(40, 20).a, 0.9f);
    EXPECT_GT(img.pixel(120, 100).a, 0.9f);
    EXPECT_EQ(img.pixel(80, 60).a, 0.0f) << "nothing drawn towards the NaN point";
}

TEST(EditorStrokeMask, KeepsToTheClipAndAllocatesOnlyToGrow) {
    StrokeMask mask;
    tk::Image img(kSize, kSize);
    cairo_t* cr = cairo_create(img.surface());
    cairo_rectangle(cr, 0, 0, 100, kSize);
    cairo_clip(cr);
    {
        tk::Renderer r(cr);
        for (int frame = 0; frame < 5; ++frame) {
            mask.stroke(r, std::vector<Point>{{10, 50.0f + frame}, {190, 60.0f + frame}}, 2.0f, tk::kWhite);
        }
        r.finish();
    }
    cairo_destroy(cr);
    EXPECT_GT(img.pixel(50, 53).a, 0.5f);
    EXPECT_EQ(img.pixel(150, 58).a, 0.0f) << "outside the clip";
    EXPECT_EQ(mask.allocations(), 1u) << "frames of one size reuse the mask";
}

// Under a rotation the stroke would not stay round in device pixels: cairo strokes it instead.
TEST(EditorStrokeMask, FallsBackToCairoUnderARotation) {
    const std::vector<Point> pts{{20, 20}, {150, 60}};
    auto draw = [&](bool through_mask) {
        StrokeMask mask;
        tk::Image img(kSize, kSize);
        cairo_t* cr = cairo_create(img.surface());
        cairo_translate(cr, 100, 0);
        cairo_rotate(cr, 0.5);
        {
            tk::Renderer r(cr);
            if (through_mask) {
                mask.stroke(r, pts, 2.0f, tk::kWhite);
            } else {
                stroke_polyline(r, pts, 2.0f, tk::kWhite);
            }
            r.finish();
        }
        cairo_destroy(cr);
        EXPECT_EQ(mask.allocations(), 0u);
        return img;
    };
    const tk::Image a = draw(false), b = draw(true);
    const Difference d = compare(a, b);
    EXPECT_GT(d.ink_a, 100.0);
    EXPECT_EQ(d.largest, 0.0f);
}

}  // namespace
}  // namespace quorle::pallidor::displays
