/*
 * Draws quads, shadows, plain rectangles and text on a cairo context, and computes the reach and
 * key that damage tracking needs for quads and text. The reach functions repeat the placement
 * arithmetic of the drawing code, so the two must change together, or a partial repaint could miss
 * pixels. Clips nest through push_clip and pop, which keep a depth count that finish unwinds at
 * the end of a frame.
 */
#include "toolkit/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "toolkit/core/damage.hpp"
#include "toolkit/core/hasher.hpp"
#include "toolkit/render/shadow_cache.hpp"
#include "toolkit/text/text_system.hpp"

namespace quorle::toolkit {
namespace {

constexpr double kPi = std::numbers::pi;

void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void draw_shadow(Renderer& r, const Quad& q) {
    cairo_t* cr = r.cairo();
    const Shadow& s = q.shadow;
    const Rect shifted = q.bounds.translated(s.offset);
    // Without blur the shadow is just a shifted copy of the rounded quad, so no mask is needed.
    if (s.blur_radius <= 0) {
        rounded_rect_path(cr, shifted, q.border.radius);
        set_color(cr, s.color);
        cairo_fill(cr);
        return;
    }
    const float scale = r.device_scale();
    // Margin around the quad for the blur to fade out in: a blur radius of 10 gives 15 logical
    // pixels on each side. quad_reach uses the same factor.
    const float pad = s.blur_radius * 1.5f;
    cairo_surface_t* mask = ShadowCache::instance().mask(q.bounds.size(), q.border.radius, s.blur_radius, pad, scale);
    if (!mask) return;
    // Placed on whole device pixels: a blurred edge cannot show the half-pixel difference, and an
    // unfiltered copy of the mask is far cheaper than a resampled one.
    double x = shifted.x - pad, y = shifted.y - pad;
    // Rounding happens in device space, then the point is converted back because cairo takes user
    // coordinates. At a scale of 1.5, an x of 11 becomes 16.5, rounds to 17 and returns as about
    // 11.33.
    cairo_user_to_device(cr, &x, &y);
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(cr, &x, &y);
    cairo_save(cr);
    set_color(cr, s.color);
    cairo_mask_surface(cr, mask, x, y);
    cairo_restore(cr);
}

}  // namespace

void rounded_rect_path(cairo_t* cr, const Rect& b, Radius radius) {
    // Half the shorter side is the largest radius at which neighbouring corners do not overlap: on
    // a 40 by 20 rectangle, 15 becomes 10. Non-finite and negative radii become 0.
    const float limit = std::min(b.width, b.height) / 2;
    auto clamp = [&](float v) { return std::clamp(std::isfinite(v) ? v : 0.f, 0.f, std::max(limit, 0.f)); };
    const float tl = clamp(radius.top_left), tr = clamp(radius.top_right);
    const float br = clamp(radius.bottom_right), bl = clamp(radius.bottom_left);
    // Starts a separate outline, so no line is drawn from an earlier one; fill_quad puts two
    // outlines into one path.
    cairo_new_sub_path(cr);
    // The arcs run clockwise on screen from the top right corner, and cairo_arc joins each to the
    // end of the one before with a straight line, which forms the sides.
    cairo_arc(cr, b.x + b.width - tr, b.y + tr, tr, -kPi / 2, 0);
    cairo_arc(cr, b.x + b.width - br, b.y + b.height - br, br, 0, kPi / 2);
    cairo_arc(cr, b.x + bl, b.y + b.height - bl, bl, kPi / 2, kPi);
    cairo_arc(cr, b.x + tl, b.y + tl, tl, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

cairo_pattern_t* background_pattern(const Background& background, const Rect& b) {
    if (const Color* c = std::get_if<Color>(&background)) return cairo_pattern_create_rgba(c->r, c->g, c->b, c->a);
    const auto& g = std::get<LinearGradient>(background);
    // The gradient line passes through the centre at the angle and spans the rectangle's
    // extent in that direction (pi: top to bottom).
    const float a = g.angle - float(kPi / 2);
    const float dx = std::cos(a), dy = std::sin(a);
    // Half the length of the gradient line. For a 100 by 40 rectangle at angle pi/2, dx is 1 and
    // dy is 0, so reach is 50 and the line runs from the left edge to the right.
    const float reach = std::max(std::abs(dx * b.width / 2), std::abs(dy * b.height / 2));
    const Point c = b.center();
    cairo_pattern_t* p =
        cairo_pattern_create_linear(c.x - dx * reach, c.y - dy * reach, c.x + dx * reach, c.y + dy * reach);
    for (std::size_t i = 0; i < g.count; ++i) {
        const auto& s = g.stops[i];
        cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    }
    return p;
}

namespace {

void add_color(Hasher& h, Color c) { h.all(c.r, c.g, c.b, c.a); }

// The leading 1 or 2 keeps solid colours and gradients apart. Only the first g.count stops are
// hashed, the same ones background_pattern uses.
void add_background(Hasher& h, const Background& background) {
    if (const Color* c = std::get_if<Color>(&background)) {
        h.add(std::uint64_t(1));
        add_color(h, *c);
        return;
    }
    const auto& g = std::get<LinearGradient>(background);
    h.add(std::uint64_t(2)).add(g.angle).add(std::uint64_t(g.count));
    for (std::size_t i = 0; i < g.count; ++i) {
        h.add(g.stops[i].offset);
        add_color(h, g.stops[i].color);
    }
}

void add_rect(Hasher& h, const Rect& r) { h.all(r.x, r.y, r.width, r.height); }

}  // namespace

Rect quad_reach(const Quad& q) {
    const Shadow& s = q.shadow;
    if (!(s.color.a > 0)) return q.bounds;
    // The blurred mask spans 1.5 blur radii around the shifted quad, rounded out to whole pixels.
    const float spread = s.blur_radius > 0 ? s.blur_radius * 1.5f + 1 : 0.f;
    // With a blur radius of 10 and an offset of (0, 4), a 100 by 40 quad at the origin reaches
    // from -16 to 116 across and from -12 to 60 down.
    return unite(q.bounds, q.bounds.translated(s.offset).expanded(spread));
}

// Hashes each field of the quad and its background. A new field that affects the look must be
// added here, or a change to it would leave the key equal and the old pixels on screen.
std::uint64_t quad_key(const Quad& q, const Background& background) {
    Hasher h;
    add_rect(h, q.bounds);
    add_background(h, background);
    add_color(h, q.border.color);
    h.all(q.border.width, q.border.radius.top_left, q.border.radius.top_right, q.border.radius.bottom_right,
          q.border.radius.bottom_left);
    add_color(h, q.shadow.color);
    h.all(q.shadow.offset.x, q.shadow.offset.y, q.shadow.blur_radius);
    return h.value();
}

Rect text_reach(const TextSpec& t, const Rect& b) {
    if (t.content.empty()) return {};
    const Size total = TextSystem::instance().measure(t.content, t.font, t.size, t.line_height);
    // Share of the spare space placed before the text: a 60 wide text centred in a 100 wide box
    // starts 20 in. Text larger than the box has negative spare space and sticks out of it.
    auto frac = [](Alignment a) { return a == Alignment::Start ? 0.f : a == Alignment::Center ? 0.5f : 1.f; };
    const Rect box{b.x + (b.width - total.width) * frac(t.align_x), b.y + (b.height - total.height) * frac(t.align_y),
                   total.width, total.height};
    // Glyphs may overhang their advances and the line box.
    return box.expanded(t.size * 0.5f + 1);
}

// Needs no measuring: the text's position follows from the box, content, font and alignment, which
// are all hashed.
std::uint64_t text_key(const TextSpec& t, const Rect& b, Color color) {
    Hasher h;
    add_rect(h, b);
    h.add(t.content).add(std::string_view(t.font.family)).add(int(t.font.weight)).add(t.size);
    h.add(t.line_height.value).add(t.line_height.absolute).add(int(t.align_x)).add(int(t.align_y));
    add_color(h, color);
    return h.value();
}

// Measures a transformed horizontal unit vector, so translation and rotation do not affect the
// result. The vertical axis is not looked at, so the value describes both axes only under a
// uniform scale.
float Renderer::device_scale() const {
    double x = 1, y = 0;
    cairo_user_to_device_distance(cr_, &x, &y);
    return float(std::hypot(x, y));
}

void Renderer::fill_quad(const Quad& q, const Background& background) {
    // Written as negated comparisons so that NaN sizes are rejected too. The shadow is left out as
    // well.
    if (!(q.bounds.width > 0) || !(q.bounds.height > 0)) return;
    if (q.shadow.color.a > 0) draw_shadow(*this, q);
    cairo_save(cr_);
    rounded_rect_path(cr_, q.bounds, q.border.radius);
    cairo_pattern_t* p = background_pattern(background, q.bounds);
    cairo_set_source(cr_, p);
    cairo_fill(cr_);
    // cairo_set_source holds its own reference, so this releases only the one created here.
    cairo_pattern_destroy(p);
    if (q.border.width > 0 && q.border.color.a > 0) {
        // The border is the ring between the outline and the outline inset by its width.
        const float w = std::min(q.border.width, std::min(q.bounds.width, q.bounds.height) / 2);
        const Radius& r = q.border.radius;
        // Inner corners shrink by the border width to keep the ring even: radius 8 with width 3
        // leaves 5, and a width above the radius gives square inner corners.
        auto in = [&](float v) { return std::max(0.f, v - w); };
        rounded_rect_path(cr_, q.bounds, r);
        rounded_rect_path(cr_, {q.bounds.x + w, q.bounds.y + w, q.bounds.width - 2 * w, q.bounds.height - 2 * w},
                          {in(r.top_left), in(r.top_right), in(r.bottom_right), in(r.bottom_left)});
        // Both outlines run in the same direction, so the default winding rule would fill the
        // middle too; even-odd leaves it open.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        set_color(cr_, q.border.color);
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
}

void Renderer::fill_rects(std::span<const Rect> rects, Color color) {
    if (color.a <= 0) return;
    bool any = false;
    for (const Rect& r : rects) {
        if (!(r.width > 0) || !(r.height > 0)) continue;
        // The rectangles share one path, so a translucent colour is applied once even where two of
        // them overlap.
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        any = true;
    }
    if (!any) return;
    set_color(cr_, color);
    cairo_fill(cr_);
}

namespace {
ScopedTextObserver::Callback g_text_observer = nullptr;
void* g_text_observer_context = nullptr;
}  // namespace

// Observers must be destroyed in reverse order of creation, as nested scopes do, because each one
// puts back what it found.
ScopedTextObserver::ScopedTextObserver(Callback callback, void* context)
    : saved_callback_(g_text_observer), saved_context_(g_text_observer_context) {
    g_text_observer = callback;
    g_text_observer_context = context;
}

ScopedTextObserver::~ScopedTextObserver() {
    g_text_observer = saved_callback_;
    g_text_observer_context = saved_context_;
}

void Renderer::fill_text(const TextSpec& t, const Rect& b, Color color, const Rect& clip) {
    if (t.content.empty() || color.a <= 0) return;
    // Called before clipping, so text that the clip hides entirely is reported too, while empty or
    // transparent text is not.
    if (g_text_observer) g_text_observer(g_text_observer_context, t, b);
    auto& ts = TextSystem::instance();
    const float lh = t.line_height.to_pixels(t.size);
    const LineMetrics m = ts.metrics(t.font, t.size);
    const Size total = ts.measure(t.content, t.font, t.size, t.line_height);
    auto frac = [](Alignment a) { return a == Alignment::Start ? 0.f : a == Alignment::Center ? 0.5f : 1.f; };
    float top = b.y + (b.height - total.height) * frac(t.align_y);
    cairo_save(cr_);
    cairo_rectangle(cr_, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cr_);
    std::size_t start = 0;
    // For "a\nb" the first pass takes "a" and moves start to 2, and the second finds no newline,
    // takes "b" and ends. A trailing newline gives one last empty line.
    while (true) {
        std::size_t nl = t.content.find('\n', start);
        std::string_view line = t.content.substr(start, nl == std::string_view::npos ? t.content.npos : nl - start);
        const auto shaped = ts.shaped(line, t.font, t.size);
        // Each line is aligned by its own width, whereas the vertical position comes from the
        // whole block.
        const float x = b.x + (b.width - shaped->width) * frac(t.align_x);
        // Half-leading: the glyph box sits in the middle of the line box.
        const float baseline = top + (lh - (m.ascent + m.descent)) / 2 + m.ascent;
        ts.draw(cr_, *shaped, {x, baseline}, color);
        top += lh;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    cairo_restore(cr_);
}

void Renderer::push_clip(const Rect& clip) {
    cairo_save(cr_);
    // Negative sizes become 0, which clips everything away; cairo would otherwise extend the
    // rectangle to the other side of its origin.
    cairo_rectangle(cr_, clip.x, clip.y, std::max(0.f, clip.width), std::max(0.f, clip.height));
    cairo_clip(cr_);
    ++depth_;
}

void Renderer::pop() {
    // An extra pop is ignored, so it cannot undo a cairo state that push_clip did not save.
    if (depth_ == 0) return;
    cairo_restore(cr_);
    --depth_;
}

bool Renderer::can_skip(const Tree& subtree) const {
    if (!repaint_frame_ || !repaint_areas_) return false;
    const std::optional<Rect> reach = repaint_frame_->reach(subtree);
    // A subtree without a known reach has to be drawn.
    if (!reach) return false;
    // A logical pixel of slack against rounding between the two units.
    return std::none_of(repaint_areas_->begin(), repaint_areas_->end(),
                        [&](const Rect& a) { return overlaps(*reach, a.expanded(1)); });
}

bool Renderer::finish() {
    // Read before the loop, which brings the depth to 0 in either case.
    const bool balanced = depth_ == 0;
    while (depth_ > 0) pop();
    return balanced;
}

}  // namespace quorle::toolkit
