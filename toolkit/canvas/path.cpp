/*
 * Computes a path's bounding box by growing a minimum and maximum per axis over its commands,
 * without evaluating any curve.
 */
#include "toolkit/canvas/path.hpp"

#include <algorithm>
#include <limits>

namespace quorle::toolkit::canvas {

Rect Path::bounds() const {
    // The limits start inverted, so the first number on an axis sets both.
    float lx = std::numeric_limits<float>::infinity(), ly = lx, hx = -lx, hy = -lx;
    auto add = [&](float x, float y) {
        if (!std::isnan(x)) lx = std::min(lx, x), hx = std::max(hx, x);
        if (!std::isnan(y)) ly = std::min(ly, y), hy = std::max(hy, y);
    };
    for (const auto& c : commands_) {
        switch (c.kind) {
            case PathCommand::Kind::MoveTo:
            case PathCommand::Kind::LineTo:
                add(c.a.x, c.a.y);
                break;
            case PathCommand::Kind::BezierTo:
                add(c.a.x, c.a.y);
                add(c.b.x, c.b.y);
                add(c.c.x, c.c.y);
                break;
            case PathCommand::Kind::Arc:
            case PathCommand::Kind::Ellipse: {
                // The larger radius covers an ellipse at any rotation: radii 20 and 10 around
                // 50,40 give 30,20 to 70,60.
                const float r = std::max(c.radius_x, c.radius_y);
                add(c.a.x - r, c.a.y - r);
                add(c.a.x + r, c.a.y + r);
                break;
            }
            case PathCommand::Kind::Close:
                break;
        }
    }
    // An axis is still inverted if it received no number, as with an empty path.
    if (lx > hx || ly > hy) return {};
    return {lx, ly, hx - lx, hy - ly};
}

}  // namespace quorle::toolkit::canvas
