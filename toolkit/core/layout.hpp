#pragma once
// Layout nodes (bounds relative to the parent node) and absolute views of them.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "toolkit/core/geometry.hpp"
#include "toolkit/core/length.hpp"

namespace quorle::toolkit {

struct Node {
    Rect bounds;  // position relative to the parent node
    std::vector<Node> children;
    // Sized and placed but not laid out (outside a scrollable's view): no children; widgets do
    // not draw, update or walk a skipped child.
    bool skipped = false;

    Node() = default;
    explicit Node(Size s, std::vector<Node> kids = {}) : bounds{0, 0, s.width, s.height}, children(std::move(kids)) {}
    Node& move_to(Point p) {
        bounds.x = p.x;
        bounds.y = p.y;
        return *this;
    }
    Size size() const { return bounds.size(); }
    // Places the node inside `space` along each axis.
    Node& align(Alignment x, Alignment y, Size space);
};

// A node seen at its absolute position in the window.
class Layout {
public:
    Layout(const Node& node, Vector offset = {}) : node_(&node), offset_(offset) {}
    Rect bounds() const { return node_->bounds.translated(offset_); }
    std::size_t child_count() const { return node_->children.size(); }
    Layout child(std::size_t i) const { return {node_->children[i], {bounds().x, bounds().y}}; }
    const Node& node() const { return *node_; }

private:
    const Node* node_;
    Vector offset_;
};

enum class Axis { Horizontal, Vertical };

// One child of a row or column, as the flex layout sees it.
struct FlexItem {
    Sizing sizing;
    // Lays the child out in the given limits.
    std::function<Node(const Limits&)> layout;
    // Lays the child out seeing only the given rectangle (in its own coordinates). Set, it lets
    // a visible-window layout size the child from its lengths and lay it out only when it meets
    // the window; it must then take the size its lengths give.
    std::function<Node(const Limits&, const Rect&)> layout_visible;
    // Laid out wherever it is (it holds the keyboard focus).
    bool pinned = false;
};

// Lays out children one after another along the axis with spacing, padding and cross alignment.
// Children whose main length fills share what the others leave, by their fill factors;
// children whose cross length fills take the line's cross size.
//
// With `visible` (a rectangle in the line's own coordinates), children whose size follows from
// their lengths alone (fixed along the axis; fixed, or filling a bounded line, across it) and
// that lie outside the rectangle are left skipped; the line's size and every position are the
// same as without it.
Node flex_layout(Axis axis, const Limits& limits, Length width, Length height, Padding padding, float spacing,
                 Alignment cross_align, std::span<const FlexItem> items, const Rect* visible = nullptr);

// How far outside a view a child's drawing may still reach into it (a drop shadow): children this
// close to a viewport are laid out and drawn, farther ones are culled.
inline constexpr float kCullMarginPx = 8;

// Whether two rectangles share some area (touching edges do not count).
inline bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Lays out one child inside a padded box (containers, buttons).
Node padded_layout(const Limits& limits, Length width, Length height, float max_width, float max_height,
                   Padding padding, Alignment align_x, Alignment align_y,
                   const std::function<Node(const Limits&)>& content);

}  // namespace quorle::toolkit
