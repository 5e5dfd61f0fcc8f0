/*
 * Builds the widgets' shapes from two operations of the renderer: stroked paths and filled quads.
 * Polylines, lines, circles and arcs all collect a path with its bounding box in a PathBuilder,
 * then pass both to stroke_into_frame, which sizes a temporary frame from the box. The shaded
 * surfaces are several translucent quads laid over each other, so their order decides the look.
 * Some of them paint a highlight or shadow outside the bounds they are given, which a caller that
 * caches or clips must allow for.
 */
#include "pallidor/src/displays/draw_primitives.hpp"

#include <algorithm>
#include <cmath>

#include "pallidor/src/displays/display_palette.hpp"
#include "toolkit/canvas/frame.hpp"
#include "toolkit/text/text_system.hpp"

namespace quorle::pallidor::displays {

namespace {

// Turns angles counted from 12 o'clock into the path's, counted from 3 o'clock.
constexpr float kHalfPi = 1.5707964f;
constexpr int kCircleSegments = 48;
constexpr float kShadowAlpha = 0.55f;
constexpr float kHighlightAlpha = 0.07f;
constexpr float kDropShadowAlpha = 0.45f;
constexpr float kBevelDarkAlpha = 0.28f;
constexpr float kLabelBoxWidth = 400.0f;
constexpr float kLabelBoxHeight = 1.4f;  // times the text size
constexpr float kLabelLineHeight = 1.3f;

constexpr float kBackdropRadius = 4.0f;

// Multiplies the colour's own alpha, so a half transparent colour at opacity 0.5 ends at 0.25;
// with_alpha alone would replace it.
Color scaled_alpha(Color c, float k) { return c.with_alpha(c.a * k); }

toolkit::LinearGradient vertical(std::initializer_list<toolkit::GradientStop> stops) {
    toolkit::LinearGradient g(3.1415927f);
    for (const auto& s : stops) g.add_stop(s.offset, s.color);
    return g;
}

// Black at `alpha` at the top edge, fading to transparent `stop` of the way down.
void inner_top_shadow(Renderer& r, const Rect& bounds, float radius, float alpha, float stop) {
    toolkit::Border border;
    border.radius = radius;
    // Both stops are black and differ only in alpha, so the fade adds no tint.
    r.fill_quad({bounds, border}, vertical({{0.0f, Color{0, 0, 0, alpha}}, {stop, Color{0, 0, 0, 0}}}));
}

}  // namespace

// Each axis has its own flag, so the first real coordinate sets the box outright. Without the
// flags the box would also stretch to its initial position.
void PathBuilder::include(Point p) {
    if (!std::isnan(p.x)) {
        // Both ends are worked out before the box is written, because right() depends on x and
        // width. After x = 10, adding 4 gives 4 to 10; storing the new x first would lose the 10.
        const float lo = has_x_ ? std::min(box.x, p.x) : p.x;
        const float hi = has_x_ ? std::max(box.right(), p.x) : p.x;
        box.x = lo;
        box.width = hi - lo;
        has_x_ = true;
    }
    if (!std::isnan(p.y)) {
        const float lo = has_y_ ? std::min(box.y, p.y) : p.y;
        const float hi = has_y_ ? std::max(box.bottom(), p.y) : p.y;
        box.y = lo;
        box.height = hi - lo;
        has_y_ = true;
    }
}

std::pair<Path, Rect> finish_path(PathBuilder builder) { return {std::move(builder.path), builder.box}; }

void stroke_into_frame(Renderer& r, const Path& path, const Rect& bounds, float width, Color colour) {
    if (path.empty()) return;
    // Half the width would cover the line itself; the full width also leaves room for smoothed
    // edges. It gives a level line, whose box has no height, a frame to be drawn in: 4 px high for
    // a width of 2.
    const Rect frame_box{bounds.x - width, bounds.y - width, bounds.width + 2 * width, bounds.height + 2 * width};
    toolkit::canvas::Frame frame(r, frame_box);
    frame.push_transform();
    // The path keeps its window coordinates, so it is shifted to the frame's own origin. The box's
    // left edge then lies one stroke width inside the frame.
    frame.translate({-frame_box.x, -frame_box.y});
    toolkit::canvas::Stroke stroke;
    stroke.style = colour;
    stroke.width = width;
    stroke.cap = toolkit::canvas::LineCap::Round;
    stroke.join = toolkit::canvas::LineJoin::Round;
    frame.stroke(path, stroke);
    frame.pop_transform();
}

void stroke_polyline(Renderer& r, std::vector<Point> points, float width, Color colour) {
    // front() needs at least one point, so an empty list draws nothing.
    if (points.empty()) return;
    PathBuilder b;
    b.path.move_to(points.front());
    b.include(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        b.path.line_to(points[i]);
        b.include(points[i]);
    }
    auto [path, box] = finish_path(std::move(b));
    stroke_into_frame(r, path, box, width, colour);
}

void stroke_line(Renderer& r, Point a, Point b, float width, Color colour) {
    stroke_polyline(r, {a, b}, width, colour);
}

PathBuilder arc_path(Point centre, float radius, float angle_a, float angle_b) {
    // Sorting the angles makes their order irrelevant: the arc runs clockwise from the smaller to
    // the larger.
    const float lo = std::min(angle_a, angle_b), hi = std::max(angle_a, angle_b);
    PathBuilder b;
    b.path.ellipse(centre, radius, radius, 0.0f, lo - kHalfPi, hi - kHalfPi);
    // Two opposite corners of the circle's square are enough to span it. The box may exceed a
    // short arc, but the arc's extreme points need not be found.
    b.include({centre.x - radius, centre.y - radius});
    b.include({centre.x + radius, centre.y + radius});
    return b;
}

void stroke_arc(Renderer& r, Point centre, float radius, float angle_a, float angle_b, float width, Color colour) {
    auto [path, box] = finish_path(arc_path(centre, radius, angle_a, angle_b));
    stroke_into_frame(r, path, box, width, colour);
}

void stroke_circle(Renderer& r, Point centre, float radius, int first, int last, float width, Color colour) {
    std::vector<Point> points;
    // Both ends are included: 0 to 48 is a full ring whose last point returns to the first, and 0
    // to 12 is the quarter from 3 to 6 o'clock. If last is below first there are no points and
    // nothing is drawn.
    for (int i = first; i <= last; ++i) {
        const float t = kTwoPi * static_cast<float>(i) / kCircleSegments;
        points.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
    }
    stroke_polyline(r, std::move(points), width, colour);
}

void fill_rect(Renderer& r, const Rect& bounds, Color colour) { r.fill_quad({bounds}, colour); }

void fill_rounded_rect(Renderer& r, const Rect& bounds, float radius, Color colour) {
    toolkit::Border border;
    border.radius = radius;
    r.fill_quad({bounds, border}, colour);
}

void fill_circle(Renderer& r, Point centre, float radius, Color colour) {
    // A square whose corner radius is half its side is a disc.
    fill_rounded_rect(r, {centre.x - radius, centre.y - radius, 2 * radius, 2 * radius}, radius, colour);
}

void fill_box(Renderer& r, const Rect& bounds, toolkit::Radius radius, const toolkit::Background& fill) {
    toolkit::Border border;
    border.radius = radius;
    r.fill_quad({bounds, border}, fill);
}

toolkit::LinearGradient vertical_gradient(Color top, Color bottom) { return vertical({{0.0f, top}, {1.0f, bottom}}); }

// Converts 3 px into a fraction of the height: 30 px gives 0.1, while 4 px would give 0.75 and is
// held at 0.5. The inner minimum of 1 avoids dividing by zero.
float inner_shadow_stop(float height) { return std::min(3.0f / std::max(height, 1.0f), 0.5f); }

// The rim and fill go down first, then the shadow inside the 1 px rim so that the rim keeps its
// colour. The shadow's radius of 3 is the outer radius of 4 less that pixel.
void panel_backdrop(Renderer& r, const Rect& b) {
    toolkit::Border rim{RIM, 1.0f, kBackdropRadius};
    r.fill_quad({b, rim}, FIELD);
    const float inner_h = std::max(b.height - 2, 0.0f);
    const Rect inner{b.x + 1, b.y + 1, std::max(b.width - 2, 0.0f), inner_h};
    const float stop = std::min(3.0f / std::max(b.height - 2, 1.0f), 0.5f);
    inner_top_shadow(r, inner, 3.0f, kShadowAlpha, stop);
    // This row lies just below the bounds, and it is shortened by the corner radius at each end so
    // that it follows only the straight part of the edge.
    fill_rect(r, {b.x + 4, b.y + b.height, std::max(b.width - 8, 0.0f), 1}, Color{1, 1, 1, kHighlightAlpha});
}

Rect backdrop_interior(const Rect& b) {
    // A panel 10 px wide leaves 2 px; at 8 px or less the width is 0 rather than negative.
    return {b.x + kBackdropRadius, b.y + kBackdropRadius, std::max(b.width - 2 * kBackdropRadius, 0.0f),
            std::max(b.height - 2 * kBackdropRadius, 0.0f)};
}

void recessed_well(Renderer& r, const Rect& b, float radius, float opacity) {
    fill_rounded_rect(r, b, radius, INSET.with_alpha(opacity));
    inner_top_shadow(r, b, radius, kShadowAlpha * opacity, inner_shadow_stop(b.height));
    // Limits the inset to half the width: with radius 8 and width 10 it is 5, and the highlight
    // below shrinks to nothing.
    const float rr = std::min(radius, b.width / 2);
    fill_rect(r, {b.x + rr, b.y + b.height, std::max(b.width - 2 * rr, 0.0f), 1},
              Color{1, 1, 1, kHighlightAlpha * opacity});
}

void raised_face(Renderer& r, const Rect& b, float radius, Color top, Color bottom, float opacity) {
    toolkit::Border border;
    border.radius = radius;
    toolkit::Shadow shadow{Color{0, 0, 0, kDropShadowAlpha * opacity}, {0, 1}, 2};
    // Only this quad carries the drop shadow; the bevel quad reuses the border without it, so the
    // shadow is not laid down twice.
    r.fill_quad({b, border, shadow},
                vertical({{0.0f, scaled_alpha(top, opacity)}, {1.0f, scaled_alpha(bottom, opacity)}}));
    // One pixel as a fraction of the height, 0.05 for 20 px. Treating the height as at least 2
    // keeps it at 0.5 or less, so the bevel's middle stops cannot change places.
    const float d = 1.0f / std::max(b.height, 2.0f);
    r.fill_quad({b, border}, vertical({{0.0f, Color{1, 1, 1, kHighlightAlpha * opacity}},
                                       {d, Color{0, 0, 0, 0}},
                                       {1.0f - d, Color{0, 0, 0, 0}},
                                       {1.0f, Color{0, 0, 0, kBevelDarkAlpha * opacity}}}));
}

// Takes the colours in the same order as raised_face and swaps them here, so a caller can switch
// between the two without changing its arguments.
void pressed_face(Renderer& r, const Rect& b, float radius, Color top, Color bottom, float opacity) {
    toolkit::Border border;
    border.radius = radius;
    r.fill_quad({b, border}, vertical({{0.0f, scaled_alpha(bottom, opacity)}, {1.0f, scaled_alpha(top, opacity)}}));
    inner_top_shadow(r, b, radius, kShadowAlpha * opacity, inner_shadow_stop(b.height));
}

// Puts the text in a fixed box 400 px wide and lets the alignment place it there, so the text need
// not be measured. For x = 100 the box starts at 100, -100 or -300 for left, centre and right.
void draw_label(Renderer& r, std::string_view text, const toolkit::Font& font, float size, float x, float y,
                LabelAlign align, Color colour, const Rect& clip) {
    const float h = kLabelBoxHeight * size;
    float left = x;
    toolkit::Alignment ax = toolkit::Alignment::Start;
    if (align == LabelAlign::Centre) {
        left = x - kLabelBoxWidth / 2;
        ax = toolkit::Alignment::Center;
    } else if (align == LabelAlign::Right) {
        left = x - kLabelBoxWidth;
        ax = toolkit::Alignment::End;
    }
    toolkit::TextSpec spec{
        text, font, size, toolkit::LineHeight::relative(kLabelLineHeight), ax, toolkit::Alignment::Center};
    // The box is centred on y: at size 10 it is 14 px high and starts 7 px above.
    r.fill_text(spec, {left, y - h / 2, kLabelBoxWidth, h}, colour, clip);
}

// Does not ask the font, so the result is approximate but cheap and repeatable: seven characters
// at size 10 give 42.
float text_width_estimate(std::string_view text, float size) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Moves i past a whole character, which is why the loop has no step of its own; a two-byte
        // letter counts once.
        toolkit::next_codepoint(text, i);
        ++count;
    }
    return size * static_cast<float>(count) * 0.6f;
}

}  // namespace quorle::pallidor::displays
