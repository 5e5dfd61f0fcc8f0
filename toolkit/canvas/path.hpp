#pragma once
// Vector paths for canvas drawing: lines, arcs, circles and cubic Béziers, kept as a list of
// commands so they can be measured and replayed on any context.
#include <cmath>
#include <vector>

#include "toolkit/core/geometry.hpp"

namespace quorle::toolkit::canvas {

struct PathCommand {
    enum class Kind { MoveTo, LineTo, Arc, Ellipse, BezierTo, Close };
    Kind kind;
    Point a, b, c;  // points (MoveTo/LineTo: a; BezierTo: a, b control, c end; arcs: a centre)
    float radius_x = 0, radius_y = 0, rotation = 0;
    float start = 0, end = 0;  // radians from +x, growing clockwise on screen
};

class Path {
public:
    Path& move_to(Point p) { return push({PathCommand::Kind::MoveTo, p, {}, {}}); }
    Path& line_to(Point p) { return push({PathCommand::Kind::LineTo, p, {}, {}}); }
    // Clockwise from `start` to `end` (end < start draws nothing beyond a join).
    Path& arc(Point center, float radius, float start, float end) {
        PathCommand c{PathCommand::Kind::Arc, center, {}, {}};
        c.radius_x = c.radius_y = radius;
        c.start = start;
        c.end = end;
        return push(c);
    }
    Path& ellipse(Point center, float rx, float ry, float rotation, float start, float end) {
        PathCommand c{PathCommand::Kind::Ellipse, center, {}, {}};
        c.radius_x = rx;
        c.radius_y = ry;
        c.rotation = rotation;
        c.start = start;
        c.end = end;
        return push(c);
    }
    Path& circle(Point center, float radius) {
        move_to({center.x + radius, center.y});
        return arc(center, radius, 0, 2 * 3.14159265f);
    }
    Path& bezier_to(Point control_a, Point control_b, Point to) {
        return push({PathCommand::Kind::BezierTo, control_a, control_b, to});
    }
    Path& rectangle(const Rect& r) {
        return move_to(r.position())
            .line_to({r.right(), r.y})
            .line_to({r.right(), r.bottom()})
            .line_to({r.x, r.bottom()})
            .close();
    }
    Path& close() { return push({PathCommand::Kind::Close, {}, {}, {}}); }

    const std::vector<PathCommand>& commands() const { return commands_; }
    bool empty() const { return commands_.empty(); }
    // Smallest rectangle holding every point and control point (arcs count their whole
    // circle); NaN coordinates are skipped.
    Rect bounds() const;

private:
    Path& push(PathCommand c) {
        commands_.push_back(c);
        return *this;
    }
    std::vector<PathCommand> commands_;
};

}  // namespace quorle::toolkit::canvas
