#pragma once
// The renderer's rectangle primitive: per-corner radii, an inside border and a drop shadow.
#include "toolkit/core/color.hpp"
#include "toolkit/core/geometry.hpp"

namespace quorle::toolkit {

struct Radius {
    float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;

    constexpr Radius() = default;
    constexpr Radius(float all) : top_left(all), top_right(all), bottom_right(all), bottom_left(all) {}
    constexpr Radius(float tl, float tr, float br, float bl)
        : top_left(tl), top_right(tr), bottom_right(br), bottom_left(bl) {}
    friend constexpr bool operator==(Radius, Radius) = default;
};

// Drawn inside the bounds.
struct Border {
    Color color = kTransparent;
    float width = 0;
    Radius radius;
};

// Blur radius in pixels; about twice the Gaussian's standard deviation.
struct Shadow {
    Color color = kTransparent;
    Vector offset;
    float blur_radius = 0;
};

struct Quad {
    Rect bounds;
    Border border;
    Shadow shadow;

    Quad(Rect b, Border br = {}, Shadow sh = {}) : bounds(b), border(br), shadow(sh) {}
};

}  // namespace quorle::toolkit
