/*
 * Turns paths, styles and text into drawing on the renderer's cairo context. Constructing a frame
 * saves that context and shifts its origin, and destroying it restores the context, so frames
 * sharing one must end in reverse order of creation. Fills and strokes trace the path, set the
 * paint options and then draw, which consumes the current path. Pushed transforms are counted in
 * saved_ so the destructor can unwind them.
 */
#include "toolkit/canvas/frame.hpp"

namespace quorle::toolkit::canvas {
namespace {

void set_style(cairo_t* cr, const Style& style) {
    if (const Color* c = std::get_if<Color>(&style)) {
        cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
        return;
    }
    const auto& g = std::get<Gradient>(style);
    cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    for (std::size_t i = 0; i < g.count; ++i) {
        const auto& s = g.stops[i];
        cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    }
    // The context takes its own reference to the pattern, so the local one can be dropped right
    // after.
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

}  // namespace

void trace_path(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const auto& c : path.commands()) {
        switch (c.kind) {
            case PathCommand::Kind::MoveTo:
                cairo_move_to(cr, c.a.x, c.a.y);
                break;
            case PathCommand::Kind::LineTo:
                cairo_line_to(cr, c.a.x, c.a.y);
                break;
            case PathCommand::Kind::BezierTo:
                cairo_curve_to(cr, c.a.x, c.a.y, c.b.x, c.b.y, c.c.x, c.c.y);
                break;
            case PathCommand::Kind::Arc:
                // If there is a current point, cairo first adds a line from it to the arc's start;
                // Path::circle moves to that start beforehand, so no stray line appears.
                if (c.radius_x > 0) cairo_arc(cr, c.a.x, c.a.y, c.radius_x, c.start, c.end);
                break;
            case PathCommand::Kind::Ellipse:
                if (c.radius_x > 0 && c.radius_y > 0) {
                    // A unit circle is stretched into the ellipse: centre 50,40 with radii 20 and
                    // 10, unrotated, puts angle 0 at 70,40. The restore brings back the matrix but
                    // keeps the path, so a later stroke is not stretched with it.
                    cairo_save(cr);
                    cairo_translate(cr, c.a.x, c.a.y);
                    cairo_rotate(cr, c.rotation);
                    cairo_scale(cr, c.radius_x, c.radius_y);
                    cairo_arc(cr, 0, 0, 1, c.start, c.end);
                    cairo_restore(cr);
                }
                break;
            case PathCommand::Kind::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

Frame::Frame(Renderer& renderer, const Rect& bounds) : renderer_(renderer), bounds_(bounds) {
    cairo_save(renderer_.cairo());
    cairo_translate(renderer_.cairo(), bounds.x, bounds.y);
}

// Leftover pushes lie above the constructor's save on cairo's stack, so they are popped first.
Frame::~Frame() {
    while (saved_ > 0) pop_transform();
    cairo_restore(renderer_.cairo());
}

void Frame::fill(const Path& path, const Fill& fill) {
    if (path.empty()) return;
    cairo_t* cr = renderer_.cairo();
    trace_path(cr, path);
    cairo_set_fill_rule(cr, fill.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    set_style(cr, fill.style);
    cairo_fill(cr);
}

void Frame::stroke(const Path& path, const Stroke& s) {
    // The negated test also rejects a NaN width.
    if (path.empty() || !(s.width > 0)) return;
    cairo_t* cr = renderer_.cairo();
    trace_path(cr, path);
    cairo_set_line_width(cr, s.width);
    cairo_set_line_cap(cr, s.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : s.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, s.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : s.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
    std::vector<double> dashes(s.dash.segments.begin(), s.dash.segments.end());
    // An empty list passes a count of zero, which turns dashing off.
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), s.dash.offset);
    set_style(cr, s.style);
    cairo_stroke(cr);
    // Dashes persist in the context, so they are cleared before anything else strokes with it.
    cairo_set_dash(cr, nullptr, 0, 0);
}

void Frame::fill_rectangle(const Rect& r, const Style& style) {
    cairo_t* cr = renderer_.cairo();
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    set_style(cr, style);
    cairo_fill(cr);
}

void Frame::fill_text(const TextSpec& text, const Rect& box, Color color) {
    renderer_.fill_text(text, box, color, {-1e6f, -1e6f, 2e6f, 2e6f});
}

void Frame::push_transform() {
    cairo_save(renderer_.cairo());
    ++saved_;
}

void Frame::pop_transform() {
    // Keeps an unmatched pop from undoing the constructor's save.
    if (saved_ == 0) return;
    cairo_restore(renderer_.cairo());
    --saved_;
}

void Frame::translate(Vector by) { cairo_translate(renderer_.cairo(), by.x, by.y); }
void Frame::rotate(float radians) { cairo_rotate(renderer_.cairo(), radians); }
void Frame::scale(float factor) { cairo_scale(renderer_.cairo(), factor, factor); }

// Intersects with the clip already in force, under the current transform, so a clip can only
// shrink until a restore.
void Frame::clip(const Rect& r) {
    cairo_t* cr = renderer_.cairo();
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
}

}  // namespace quorle::toolkit::canvas
