/*
 * Turns limits, lengths and child callbacks into nodes placed relative to their parent. A line is
 * measured in passes whose order matters: children with their own main size come first, those that
 * fill the main axis divide the rest, and positions follow once every size is known. Children set
 * aside during measuring are laid out or skipped last, when their place can be compared with the
 * visible rectangle. A padded box measures its one child first, then sizes itself and aligns the
 * child in the space left.
 */
#include "toolkit/core/layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorle::toolkit {
namespace {

float fraction(Alignment a) { return a == Alignment::Start ? 0.f : a == Alignment::Center ? 0.5f : 1.f; }

float main_of(Axis axis, Size s) { return axis == Axis::Horizontal ? s.width : s.height; }
float cross_of(Axis axis, Size s) { return axis == Axis::Horizontal ? s.height : s.width; }
Size pack(Axis axis, float main, float cross) {
    return axis == Axis::Horizontal ? Size{main, cross} : Size{cross, main};
}
Length main_len(Axis axis, const Sizing& s) { return axis == Axis::Horizontal ? s.width : s.height; }
Length cross_len(Axis axis, const Sizing& s) { return axis == Axis::Horizontal ? s.height : s.width; }

}  // namespace

Node& Node::align(Alignment x, Alignment y, Size space) {
    // Adds to the current position, so the node must already stand at the corner of the space.
    // Centring a width of 40 in 100 shifts it by 30; a node larger than the space shifts
    // backwards.
    bounds.x += (space.width - bounds.width) * fraction(x);
    bounds.y += (space.height - bounds.height) * fraction(y);
    return *this;
}

Node flex_layout(Axis axis, const Limits& outer, Length width, Length height, Padding padding, float spacing,
                 Alignment cross_align, std::span<const FlexItem> items, const Rect* visible) {
    const Limits sized = outer.width(width).height(height);
    const Limits limits = sized.shrink({padding.horizontal(), padding.vertical()});
    const std::size_t n = items.size();
    const float total_spacing = n > 1 ? spacing * float(n - 1) : 0.f;
    const float max_cross = cross_of(axis, limits.max);
    const Length own_cross = axis == Axis::Horizontal ? height : width;

    // A line whose cross length is set spans its limits; a shrinking one grows with its children.
    float cross =
        own_cross.kind == Length::Kind::Shrink || !std::isfinite(max_cross) ? cross_of(axis, limits.min) : max_cross;
    // May drop below zero as children are taken, so each use clamps it; it stays infinite on an
    // unbounded axis.
    float available = main_of(axis, limits.max) - total_spacing;
    float fill_sum = 0;
    std::vector<Node> nodes(n);
    // Children sized from their lengths alone, with the limits they were given, to be laid out
    // once their place is known and only if it is in view.
    std::vector<std::optional<Limits>> deferred(n);

    // While no child has given the line a cross size, the full maximum is offered instead of 0.
    auto cross_limit = [&] { return cross > 0 ? cross : max_cross; };
    // Deferring needs a size that is certain without running the child. A cross fill under an
    // infinite maximum would fall back to the intrinsic size, which is unknown here.
    auto can_defer = [&](std::size_t i, const Limits& l) {
        const FlexItem& it = items[i];
        if (!visible || !it.layout_visible || it.pinned) return false;
        if (main_len(axis, it.sizing).kind != Length::Kind::Fixed) return false;
        const Length c = cross_len(axis, it.sizing);
        return c.kind == Length::Kind::Fixed || (c.is_fill() && std::isfinite(cross_of(axis, l.max)));
    };
    auto take = [&](std::size_t i, const Limits& l) {
        if (can_defer(i, l)) {
            deferred[i] = l;
            nodes[i] = Node(l.resolve(items[i].sizing.width, items[i].sizing.height, {}));
        } else {
            nodes[i] = items[i].layout(l);
        }
        available -= main_of(axis, nodes[i].size());
        cross = std::max(cross, cross_of(axis, nodes[i].size()));
    };

    // Children that fill neither way set the line's cross size first.
    for (std::size_t i = 0; i < n; ++i) {
        float fm = main_len(axis, items[i].sizing).fill_factor();
        bool fc = cross_len(axis, items[i].sizing).is_fill();
        if (fm == 0 && !fc) take(i, Limits{{}, pack(axis, std::max(available, 0.f), max_cross)});
        // Summed over every child before the last pass, which divides by it.
        fill_sum += fm;
    }
    // Children that fill only the cross axis take the line's cross size.
    for (std::size_t i = 0; i < n; ++i) {
        float fm = main_len(axis, items[i].sizing).fill_factor();
        bool fc = cross_len(axis, items[i].sizing).is_fill();
        if (fm == 0 && fc) take(i, Limits{{}, pack(axis, std::max(available, 0.f), cross_limit())});
    }
    // Children that fill the main axis share what is left, by their factors.
    const float remaining = std::max(available, 0.f);
    for (std::size_t i = 0; i < n; ++i) {
        float fm = main_len(axis, items[i].sizing).fill_factor();
        if (fm == 0) continue;
        // With 90 left and factors 1 and 2, the children get 30 and 60. The minimum equals the
        // share to make the child take it; on an unbounded axis it is 0, so the child picks its
        // own size.
        float max_main = std::isfinite(remaining) ? remaining * fm / fill_sum : kInfinity;
        float min_main = std::isfinite(max_main) ? max_main : 0.f;
        nodes[i] = items[i].layout(Limits{pack(axis, min_main, 0), pack(axis, max_main, cross_limit())});
        cross = std::max(cross, cross_of(axis, nodes[i].size()));
    }

    float main_pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) main_pos += spacing;
        main_pos += main_of(axis, nodes[i].size());
    }
    const Size intrinsic{pack(axis, main_pos, cross).width + padding.horizontal(),
                         pack(axis, main_pos, cross).height + padding.vertical()};
    const Size size = sized.resolve(width, height, intrinsic);
    // Taken from the resolved size, not from the measured cross, so alignment uses the space the
    // line really ends up with.
    const float line_cross = cross_of(axis, Size{size.width - padding.horizontal(), size.height - padding.vertical()});

    float pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Node& node = nodes[i];
        float c = (line_cross - cross_of(axis, node.size())) * fraction(cross_align);
        Size at = pack(axis, pos, c);
        node.move_to({padding.left + at.width, padding.top + at.height});
        pos += main_of(axis, node.size()) + spacing;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!deferred[i]) continue;
        const Rect at = nodes[i].bounds;
        if (!overlaps(at, *visible)) {
            nodes[i].skipped = true;
            continue;
        }
        // The child gets the limits it was measured with and the view in its own coordinates: a
        // child at y 200 sees a view starting at 250 as starting at 50. The rerun below passes no
        // view, so nothing is deferred and it cannot recurse again.
        Node laid = items[i].layout_visible(*deferred[i], visible->translated({-at.x, -at.y}));
        // A child that does not take the size its lengths give: lay everything out instead.
        if (laid.size() != at.size())
            return flex_layout(axis, outer, width, height, padding, spacing, cross_align, items, nullptr);
        nodes[i] = std::move(laid.move_to(at.position()));
    }
    return Node(size, std::move(nodes));
}

Node padded_layout(const Limits& outer, Length width, Length height, float max_width, float max_height, Padding padding,
                   Alignment align_x, Alignment align_y, const std::function<Node(const Limits&)>& content) {
    // The order matters: dropping the minimum first lets the caps go below it, and capping before
    // the lengths makes a fixed width of 300 under a cap of 200 come out as 200.
    const Limits limits = outer.loose().max_width(max_width).max_height(max_height).width(width).height(height);
    // Loosened again because a fixed length also raises the minimum, which would stretch the child
    // and leave no room to align it.
    Node child = content(limits.shrink({padding.horizontal(), padding.vertical()}).loose());
    const Size intrinsic{child.size().width + padding.horizontal(), child.size().height + padding.vertical()};
    const Size size = limits.resolve(width, height, intrinsic);
    // With a box width of 100, padding of 10 and a centred child of 40, x is 10 + (80 - 40) / 2 =
    // 30.
    child.move_to({padding.left, padding.top})
        .align(align_x, align_y, {size.width - padding.horizontal(), size.height - padding.vertical()});
    std::vector<Node> kids;
    kids.push_back(std::move(child));
    return Node(size, std::move(kids));
}

}  // namespace quorle::toolkit
