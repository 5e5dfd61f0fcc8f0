// What the effect displays share when they plot: the plot area inside the backdrop, the
// logarithmic 20 Hz .. 20 kHz frequency axis with its grid, response curves sampled once per
// pixel column, the translucent fill between a curve and its baseline, axis labels and handles.
//
// GUI thread. Nothing here keeps state; the displays keep their computed curves themselves.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "pallidor/src/displays/draw_primitives.hpp"

namespace quorle::pallidor::displays {

inline constexpr float kPlotInsetPx = 8.0f;
inline constexpr float kAxisMinHz = 20.0f;
inline constexpr float kAxisMaxHz = 20000.0f;
inline constexpr float kLnAxisSpan = 6.9077554f;  // ln(20 kHz / 20 Hz) = ln 1000
inline constexpr float kAxisTextSize = 9.0f;
inline constexpr float kCurveWidthPx = 1.75f;
inline constexpr float kFillMinGapPx = 0.5f;  // a fill column thinner than this is left out
inline constexpr float kHandleHitPx = 10.0f;
inline constexpr float kHandleRingRadiusPx = 11.0f;
inline constexpr float kHandleRingWidthPx = 1.5f;

// The bounds inset by 8 px on each side; never narrower or lower than 1 px.
struct PlotArea {
    float left = 0, top = 0, width = 1, height = 1;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    Rect rect() const { return {left, top, width, height}; }
};
PlotArea plot_area(const Rect& bounds);

// ---- logarithmic frequency axis, 20 Hz .. 20 kHz ----
// Where f sits across the axis, 0..1 (below 20 Hz and NaN give 0).
float log_freq_fraction(float hz);
float log_freq_x(float left, float width, float hz);
// The frequency at a horizontal position, the position clamped to the axis.
float log_freq_at(float left, float width, float x);
// The frequency of pixel column i of an axis `width` wide: 20 x 1000^(i / width).
float column_freq(std::size_t i, float width);
// floor(width) columns; 0 when the width is not positive (or NaN), saturating for huge widths.
std::size_t column_count(float width);
// The three decade lines of the axis (100 Hz, 1 kHz, 10 kHz) and their texts.
struct DecadeLine {
    float hz;
    std::string_view text;
};
inline constexpr DecadeLine kDecadeLines[] = {{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}};
// A 1 px `GRID` line over `line_top .. line_top + line_height` at each decade and its label
// centred on the line at `label_y`.
void draw_decade_grid(Renderer& r, float left, float width, float line_top, float line_height, float label_y,
                      const Rect& clip);

// ---- curves ----
// One point per pixel column of a log-frequency plot, x = left + i, y = y_of(frequency of i).
template <class YOf>
void sample_log_columns(std::vector<Point>& out, float left, float width, YOf&& y_of) {
    const std::size_t n = column_count(width);
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back({left + static_cast<float>(i), y_of(column_freq(i, width))});
}
// The translucent area between a curve and its baseline: for each point (the left edge of a
// column `column_width` wide) the span from the point's y to the baseline, left out where it is
// no more than half a pixel. Neighbouring columns on the same side are filled as one shape.
void fill_curve_columns(Renderer& r, std::span<const Point> points, float column_width, float baseline, Color colour);

// ---- text and handles ----
// A label in "Geist Mono" at size 9.
void plot_label(Renderer& r, std::string_view text, float x, float y, LabelAlign align, Color colour, const Rect& clip);
// A handle disc, with the handle ring around it when `ring` is set.
void draw_handle(Renderer& r, Point centre, float radius, Color colour, bool ring);
// The point held inside a rectangle: a handle whose value lies off the plot is drawn and taken
// at the plot's edge. A NaN coordinate takes the rectangle's near edge.
Point clamp_to_rect(Point p, const Rect& rect);

}  // namespace quorle::pallidor::displays
