#pragma once
// Immediate drawing on a cairo context, in strict painter's order: whatever is drawn later
// covers what was drawn before. Coordinates are logical pixels; the context's transform carries
// the content scale.
#include <string_view>

#include <cairo.h>

#include "toolkit/core/color.hpp"
#include "toolkit/render/quad.hpp"
#include "toolkit/text/font.hpp"

namespace quorle::toolkit {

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
    void fill_text(const TextSpec& text, const Rect& bounds, Color color, const Rect& clip);

    // Layers clip everything drawn until their pop; translations move it.
    void push_clip(const Rect& clip);
    void push_translation(Vector by);
    void pop();
    template <class F> void with_layer(const Rect& clip, F&& draw) {
        push_clip(clip);
        draw();
        pop();
    }
    template <class F> void with_translation(Vector by, F&& draw) {
        push_translation(by);
        draw();
        pop();
    }

    // Ends a frame: true when every push had its pop; pops what is left either way.
    bool finish();

private:
    cairo_t* cr_;
    int depth_ = 0;
};

// Traces a rounded rectangle as the current path (radii clamped to fit).
void rounded_rect_path(cairo_t* cr, const Rect& r, Radius radius);
// A cairo pattern for a background over the given bounds (caller destroys it).
cairo_pattern_t* background_pattern(const Background& background, const Rect& bounds);

}  // namespace quorle::toolkit
