// The drawing vocabulary of every widget and display: stroked polylines, lines, arcs and
// rings; filled rectangles and discs; the display backdrop and three shaded control surfaces;
// one-line labels. Each call draws at once through the toolkit's renderer and keeps nothing.
//
// Coordinates are logical pixels, origin top left, y down. Arc angles are radians clockwise
// from 12 o'clock (0 up, pi/2 at 3 o'clock). GUI thread only.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/canvas/path.hpp"
#include "toolkit/core/color.hpp"
#include "toolkit/render/renderer.hpp"

namespace quorle::pallidor::displays {

using toolkit::Color;
using toolkit::Point;
using toolkit::Rect;
using toolkit::Renderer;
using toolkit::canvas::Path;

inline constexpr float kTwoPi = 6.2831855f;

// ---- strokes: solid colour, round caps and joins, no dash ----
void stroke_polyline(Renderer& r, std::vector<Point> points, float width, Color colour);
void stroke_line(Renderer& r, Point a, Point b, float width, Color colour);
void stroke_arc(Renderer& r, Point centre, float radius, float angle_a, float angle_b, float width, Color colour);
// Straight segments through centre + radius (cos t, sin t), t = 2 pi i / 48, i = first..last.
void stroke_circle(Renderer& r, Point centre, float radius, int first, int last, float width, Color colour);

// A path under construction, with the box its points span (an arc counts its whole circle).
struct PathBuilder {
    Path path;
    Rect box;
    // Widens the box to the point; a NaN coordinate is skipped on its axis.
    void include(Point p);

private:
    bool has_x_ = false, has_y_ = false;
};
// The arc of stroke_arc, not stroked.
PathBuilder arc_path(Point centre, float radius, float angle_a, float angle_b);
// Ends a path without closing its last sub-path.
std::pair<Path, Rect> finish_path(PathBuilder builder);
// Strokes the path in a temporary frame of its box grown by the width on every side.
void stroke_into_frame(Renderer& r, const Path& path, const Rect& bounds, float width, Color colour);

// ---- fills: one quad each ----
void fill_rect(Renderer& r, const Rect& bounds, Color colour);
void fill_rounded_rect(Renderer& r, const Rect& bounds, float radius, Color colour);
void fill_circle(Renderer& r, Point centre, float radius, Color colour);
// A rectangle with its own radius per corner, in a colour or a gradient.
void fill_box(Renderer& r, const Rect& bounds, toolkit::Radius radius, const toolkit::Background& fill);
// Offset 0 at the top edge, 1 at the bottom.
toolkit::LinearGradient vertical_gradient(Color top, Color bottom);
// Red, green and blue times k; alpha kept.
constexpr Color scale_rgb(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// ---- surfaces ----
// Behind every effect display and the scope: rim, fill, inner top shadow, bottom highlight.
void panel_backdrop(Renderer& r, const Rect& bounds);
// What the backdrop paints opaquely whatever is drawn over it: the bounds less the corner radius
// on every side (empty for a panel too small to have one).
Rect backdrop_interior(const Rect& bounds);
// A track or well sunk into the panel.
void recessed_well(Renderer& r, const Rect& bounds, float radius, float opacity);
// A cap standing out: top-to-bottom gradient, drop shadow and a 1 px bevel.
void raised_face(Renderer& r, const Rect& bounds, float radius, Color top, Color bottom, float opacity);
// The same colours pushed in: gradient reversed, no drop shadow, an inner top shadow.
void pressed_face(Renderer& r, const Rect& bounds, float radius, Color top, Color bottom, float opacity);

// ---- text ----
enum class LabelAlign : int { Left = 0, Centre = 1, Right = 2 };
// One line centred vertically on y; x is its left end, centre or right end. Clipped to `clip`.
void draw_label(Renderer& r, std::string_view text, const toolkit::Font& font, float size, float x, float y,
                LabelAlign align, Color colour, const Rect& clip);
// size x characters x 0.6, counting Unicode scalar values.
float text_width_estimate(std::string_view text, float size);

// The inner top shadow's fade-out offset for a height: 3 px down, at most half way.
float inner_shadow_stop(float height);

}  // namespace quorle::pallidor::displays
