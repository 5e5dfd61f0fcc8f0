/*
 * Converts between frequencies and pixels on a logarithmic axis and draws the grid, filled curves
 * and handles placed with it. Positions and frequencies are clamped to the axis in both
 * directions, and NaN is steered to a defined end by the way the comparisons are written. The
 * curve fill gathers its columns into one path and paints once at the end.
 */
#include "pallidor/src/displays/plot_conventions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pallidor/src/displays/display_palette.hpp"
#include "toolkit/canvas/frame.hpp"

namespace quorle::pallidor::displays {

// The floor of 1 px keeps later divisions by the plot's size valid: bounds 12 px wide would
// otherwise give 12 - 16 = -4.
PlotArea plot_area(const Rect& b) {
    return {b.x + kPlotInsetPx, b.y + kPlotInsetPx, std::max(b.width - 2 * kPlotInsetPx, 1.0f),
            std::max(b.height - 2 * kPlotInsetPx, 1.0f)};
}

float log_freq_fraction(float hz) {
    const float f = hz > kAxisMinHz ? hz : kAxisMinHz;  // NaN takes 20 Hz
    // Equal ratios take equal widths: 200 Hz gives ln 10 / ln 1000, a third of the axis.
    return std::clamp(std::log(f / kAxisMinHz) / kLnAxisSpan, 0.0f, 1.0f);
}

float log_freq_x(float left, float width, float hz) { return left + log_freq_fraction(hz) * width; }

float log_freq_at(float left, float width, float x) {
    const float t = width > 0.0f ? (x - left) / width : 0.0f;
    const float u = t > 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN takes 0
    return kAxisMinHz * std::pow(1000.0f, u);
}

float column_freq(std::size_t i, float width) { return kAxisMinHz * std::pow(1000.0f, static_cast<float>(i) / width); }

std::size_t column_count(float width) {
    if (!(width > 0.0f)) return 0;
    // Casting a float beyond the integer's range is undefined, so huge and infinite widths stop at
    // half the range.
    constexpr float kMax = static_cast<float>(std::numeric_limits<std::size_t>::max() / 2);
    return width >= kMax ? static_cast<std::size_t>(kMax) : static_cast<std::size_t>(std::floor(width));
}

void plot_label(Renderer& r, std::string_view text, float x, float y, LabelAlign align, Color colour,
                const Rect& clip) {
    static const toolkit::Font kMono = toolkit::Font::mono();
    draw_label(r, text, kMono, kAxisTextSize, x, y, align, colour, clip);
}

void draw_decade_grid(Renderer& r, float left, float width, float line_top, float line_height, float label_y,
                      const Rect& clip) {
    for (const DecadeLine& d : kDecadeLines) {
        const float x = log_freq_x(left, width, d.hz);
        fill_rect(r, {x - 0.5f, line_top, 1, line_height}, GRID);
        plot_label(r, d.text, x, label_y, LabelAlign::Centre, AXIS_TEXT, clip);
    }
}

void fill_curve_columns(Renderer& r, std::span<const Point> points, float column_width, float baseline, Color colour) {
    // One shape per run of neighbouring columns on the same side of the baseline: the union of
    // the columns' rectangles, traced as a staircase.
    toolkit::canvas::Path path;
    bool any = false;
    std::size_t i = 0;
    // y grows downward, so 1 means the curve is above the baseline and -1 below. A NaN gap fails
    // both tests and gives 0, which leaves the column out.
    const auto side = [&](const Point& p) {
        const float gap = baseline - p.y;
        return gap > kFillMinGapPx ? 1 : gap < -kFillMinGapPx ? -1 : 0;
    };
    while (i < points.size()) {
        const int s = side(points[i]);
        if (s == 0) {
            ++i;
            continue;
        }
        path.move_to({points[i].x, baseline});
        std::size_t j = i;
        float end_x = points[i].x;
        // A run also ends where the next point starts more than 0.01 px past the last column; the
        // slack absorbs rounding in x. With baseline 50 and 1 px columns at (10, 40) and (11, 38),
        // the outline goes up at 10, steps from 40 to 38 at 11 and comes down at 12.
        while (j < points.size() && side(points[j]) == s && (j == i || points[j].x <= end_x + 0.01f)) {
            path.line_to({points[j].x, points[j].y});
            end_x = points[j].x + column_width;
            path.line_to({end_x, points[j].y});
            ++j;
        }
        path.line_to({end_x, baseline});
        path.close();
        any = true;
        i = j;
    }
    if (!any) return;
    toolkit::canvas::Frame frame(r, {0, 0, 0, 0});
    frame.fill(path, {colour});
}

void draw_handle(Renderer& r, Point centre, float radius, Color colour, bool ring) {
    if (ring) {
        stroke_arc(r, centre, kHandleRingRadiusPx, 0.0f, kTwoPi, kHandleRingWidthPx,
                   colour.with_alpha(kHandleRingAlpha));
    }
    fill_circle(r, centre, radius, colour);
}

Point clamp_to_rect(Point p, const Rect& rect) {
    // A NaN fails the comparison and takes lo, where std::clamp would hand the NaN on.
    const auto hold = [](float v, float lo, float hi) { return v > lo ? std::min(v, hi) : lo; };
    return {hold(p.x, rect.x, rect.right()), hold(p.y, rect.y, rect.bottom())};
}

}  // namespace quorle::pallidor::displays
