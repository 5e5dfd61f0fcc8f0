/*
 * Plain value types for the arithmetic that layout, damage tracking and pointer hit tests share.
 * Points and vectors are separate types, so a position moves by a vector and two positions
 * subtract to one. A rectangle stores its corner and size and computes its far edges on demand, so
 * moving it changes only the corner.
 */
#pragma once
// Points, sizes, rectangles and paddings in logical pixels (origin top left, y down).
#include <algorithm>

namespace quorle::toolkit {

struct Vector {
    float x = 0, y = 0;
};

struct Point {
    float x = 0, y = 0;
    friend Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
    friend Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
    friend Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend bool operator==(Point, Point) = default;
};

struct Size {
    float width = 0, height = 0;
    friend bool operator==(Size, Size) = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    Point position() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {x + width / 2, y + height / 2}; }
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    // Half-open: the left and top edges are inside, the right and bottom ones are not. With x 0
    // and width 10, 0 is inside and 10 is outside; a zero-sized rectangle contains nothing.
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    Rect translated(Vector v) const { return {x + v.x, y + v.y, width, height}; }
    Rect expanded(float by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    // The overlap of two rectangles; zero-sized when they do not meet.
    Rect intersection(const Rect& o) const {
        // Spans 0 to 10 and 15 to 20 give l = 15 and r = 10; the width of -5 is then clamped to 0.
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Space around content, per side.
struct Padding {
    float top = 0, right = 0, bottom = 0, left = 0;

    constexpr Padding() = default;
    constexpr Padding(float all) : top(all), right(all), bottom(all), left(all) {}
    constexpr Padding(float vertical, float horizontal)
        : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
    constexpr Padding(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

enum class Alignment { Start, Center, End };

}  // namespace quorle::toolkit
