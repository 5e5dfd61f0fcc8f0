#pragma once
// A canvas frame: draws paths and text straight into the renderer, in frame coordinates
// (origin at the frame's top left).
#include <string_view>

#include "toolkit/canvas/path.hpp"
#include "toolkit/canvas/style.hpp"
#include "toolkit/render/renderer.hpp"

namespace quorle::toolkit::canvas {

class Frame {
public:
    Frame(Renderer& renderer, const Rect& bounds);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    Size size() const { return bounds_.size(); }
    Point center() const { return {bounds_.width / 2, bounds_.height / 2}; }
    Renderer& renderer() { return renderer_; }

    void fill(const Path& path, const Fill& fill);
    void stroke(const Path& path, const Stroke& stroke);
    void fill_rectangle(const Rect& r, const Style& style);
    // Text placed in a box of the frame.
    void fill_text(const TextSpec& text, const Rect& box, Color color);

    // Transformations and clips last until the matching pop.
    void push_transform();
    void pop_transform();
    void translate(Vector by);
    void rotate(float radians);
    void scale(float factor);
    void clip(const Rect& r);

private:
    Renderer& renderer_;
    Rect bounds_;
    int saved_ = 0;
};

// Replays a path onto a cairo context as its current path.
void trace_path(cairo_t* cr, const Path& path);

}  // namespace quorle::toolkit::canvas
