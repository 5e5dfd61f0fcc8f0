#pragma once
// Immediate drawing on a cairo context, in strict painter's order: whatever is drawn later
// covers what was drawn before. Coordinates are logical pixels; the context's transform carries
// the content scale.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "toolkit/core/color.hpp"
#include "toolkit/render/quad.hpp"
#include "toolkit/render/repaint.hpp"
#include "toolkit/text/font.hpp"

namespace quorle::toolkit {

class Damage;
struct Tree;

// One block of text placed in a box.
struct TextSpec {
    std::string_view content;
    Font font;
    float size = 14;
    LineHeight line_height;
    Alignment align_x = Alignment::Start;
    Alignment align_y = Alignment::Start;
};

class Renderer {
public:
    explicit Renderer(cairo_t* cr) : cr_(cr) {}
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    cairo_t* cairo() const { return cr_; }
    // Device pixels per logical pixel of the current transform.
    float device_scale() const;

    void fill_quad(const Quad& quad, const Background& background);
    // Square-cornered rectangles of one colour, filled as one shape: the same pixels as one
    // fill_quad each while they do not overlap, for a fraction of the cost (tick marks).
    void fill_rects(std::span<const Rect> rects, Color color);
    void fill_text(const TextSpec& text, const Rect& bounds, Color color, const Rect& clip);

    // Layers clip everything drawn until their pop.
    void push_clip(const Rect& clip);
    void pop();
    template <class F>
    void with_layer(const Rect& clip, F&& draw) {
        push_clip(clip);
        draw();
        pop();
    }

    // Ends a frame: true when every push had its pop; pops what is left either way.
    bool finish();

    // A partial repaint: only `areas` (logical pixels, window coordinates) are repainted, and
    // `frame` tells how far each reported subtree draws. Both must outlive the drawing.
    void set_repaint(const Damage* frame, const std::vector<Rect>* areas) {
        repaint_frame_ = frame;
        repaint_areas_ = areas;
    }
    // Whether drawing the subtree can be left out: true only during a partial repaint, for a
    // subtree known to draw nowhere near a repainted area.
    bool can_skip(const Tree& subtree) const;
    // During a partial repaint, the device pixels that are kept (the rest of the target is
    // thrown away): a whole-pixel copy may leave out what lies outside. None for a whole frame.
    void set_kept_pixels(const PixelRect* kept) { kept_pixels_ = kept; }
    const PixelRect* kept_pixels() const { return kept_pixels_; }

private:
    cairo_t* cr_;
    int depth_ = 0;
    const Damage* repaint_frame_ = nullptr;
    const std::vector<Rect>* repaint_areas_ = nullptr;
    const PixelRect* kept_pixels_ = nullptr;
};

// Sees every block of text a renderer draws, and the box it is placed in, while it is installed (one at a time; the previous
// one comes back when it goes). Tests collect the texts an editor draws, and where, with it. GUI thread only.
class ScopedTextObserver {
public:
    using Callback = void (*)(void* context, const TextSpec& text, const Rect& bounds);
    ScopedTextObserver(Callback callback, void* context);
    ~ScopedTextObserver();
    ScopedTextObserver(const ScopedTextObserver&) = delete;
    ScopedTextObserver& operator=(const ScopedTextObserver&) = delete;

private:
    Callback saved_callback_;
    void* saved_context_;
};

// Damage tracking helpers (see toolkit/core/damage.hpp): the area a quad paints, its shadow
// included, and a key of its look; the same for a block of text drawn into `bounds`.
Rect quad_reach(const Quad& quad);
std::uint64_t quad_key(const Quad& quad, const Background& background);
Rect text_reach(const TextSpec& text, const Rect& bounds);
std::uint64_t text_key(const TextSpec& text, const Rect& bounds, Color color);

// Traces a rounded rectangle as the current path (radii clamped to fit).
void rounded_rect_path(cairo_t* cr, const Rect& r, Radius radius);
// A cairo pattern for a background over the given bounds (caller destroys it).
cairo_pattern_t* background_pattern(const Background& background, const Rect& bounds);

}  // namespace quorle::toolkit
