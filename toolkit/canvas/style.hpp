#pragma once
// How a canvas path is filled or stroked.
#include <array>
#include <cstddef>
#include <variant>
#include <vector>

#include "toolkit/core/color.hpp"
#include "toolkit/core/geometry.hpp"

namespace quorle::toolkit::canvas {

// A gradient between two points in frame coordinates, at most eight stops.
struct Gradient {
    Point start, end;
    std::array<GradientStop, LinearGradient::kMaxStops> stops{};
    std::size_t count = 0;

    Gradient(Point from, Point to) : start(from), end(to) {}
    Gradient& add_stop(float offset, Color color) {
        LinearGradient g;
        g.stops = stops;
        g.count = count;
        g.add_stop(offset, color);
        stops = g.stops;
        count = g.count;
        return *this;
    }
};

using Style = std::variant<Color, Gradient>;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct LineDash {
    std::vector<float> segments;  // on, off, on, ... lengths in pixels; empty is solid
    float offset = 0;
};

struct Stroke {
    Style style = kBlack;
    float width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    LineDash dash;
};

enum class FillRule { NonZero, EvenOdd };

struct Fill {
    Style style = kBlack;
    FillRule rule = FillRule::NonZero;
};

}  // namespace quorle::toolkit::canvas
