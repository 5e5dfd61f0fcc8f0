/*
 * Lays out a list of children along one axis and passes drawing, damage, events and operations on
 * to them. The index ties everything together: child i owns tree.children[i] and layout.child(i),
 * so the tree must have been built or diffed against the same list before the other methods run.
 * Layout hands the children to flex_layout as items with callbacks. Given a visible rectangle, it
 * may leave nodes marked as skipped, and the later passes must pass over those.
 */
#pragma once
// Row and column: children one after another with spacing, padding and cross-axis alignment.
// A shrinking row or column becomes fill along an axis where one of its children fills.
#include "toolkit/core/overlay_group.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

template <class M, Axis kAxis>
class Flex final : public Widget<M> {
public:
    Flex() = default;
    explicit Flex(std::vector<Element<M>> children) : children_(std::move(children)) {}

    template <IntoElement<M> C>
    Flex&& push(C&& child) && {
        children_.emplace_back(std::forward<C>(child));
        return std::move(*this);
    }
    // Does the same as push, but on a named row or column, for instance when children are added in
    // a loop.
    template <IntoElement<M> C>
    void add(C&& child) {
        children_.emplace_back(std::forward<C>(child));
    }
    Flex&& spacing(float s) && {
        spacing_ = s;
        return std::move(*this);
    }
    Flex&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    Flex&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Flex&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    // Alignment across the axis (vertical in a row).
    Flex&& align(Alignment a) && {
        align_ = a;
        return std::move(*this);
    }

    Sizing size() const override {
        Sizing s{width_, height_};
        // Each child's hint is folded into the length so far, so a single filling child is enough
        // and the order of the children does not matter.
        for (const auto& c : children_) {
            const Sizing h = c->size_hint();
            s.width = s.width.fluid(h.width);
            s.height = s.height.fluid(h.height);
        }
        return s;
    }
    Node layout(Tree& tree, const Limits& limits) override { return lay_out(tree, limits, nullptr); }
    // The visible rectangle allows children out of view to be skipped, while plain layout passes
    // null and offers no such shortcut.
    Node layout_visible(Tree& tree, const Limits& limits, const Rect& visible) override {
        return lay_out(tree, limits, &visible);
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const Layout cl = layout.child(i);
            // The view test comes first, as it also rules out skipped nodes. Children are painted
            // in list order, so a later one lies on top where a shadow reaches its neighbour.
            if (!in_view(cl, viewport) || r.can_skip(tree.children[i])) continue;
            children_[i]->draw(tree.children[i], r, style, cl, cursor, viewport);
        }
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle& style, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const Layout cl = layout.child(i);
            // This uses the same view test as draw, so a child that would be drawn is also
            // reported. The index is passed along with the child's tree.
            if (in_view(cl, viewport)) d.child(i, children_[i].widget(), tree.children[i], style, cl, cursor, viewport);
        }
    }
    std::vector<Tree> children() const override { return children_trees<M>(children_); }
    // Keeps tree.children matched to children_, which the other methods index without a bounds
    // check.
    void diff(Tree& tree) const override { diff_children<M>(tree, children_); }
    void operate(Tree& tree, const Layout& layout, Operation& op) override {
        // A skipped child has no layout of its own to work with, so operations do not reach it.
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (!layout.child(i).node().skipped) children_[i]->operate(tree.children[i], layout.child(i), op);
    }
    // The loop does not stop once a child captures the event. Later children still see it and
    // check the shell themselves, as a mouse area does.
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        // Children do not overlap: each one sees every event (but a skipped one, out of view).
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (!layout.child(i).node().skipped)
                children_[i]->update(tree.children[i], e, layout.child(i), cursor, shell, viewport);
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                         const Rect& viewport) const override {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (layout.child(i).node().skipped) continue;
            auto m = children_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
            // The first child with an answer wins, which is enough because children do not
            // overlap.
            if (m != mouse::Interaction::None) return m;
        }
        return mouse::Interaction::None;
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        return children_overlay<M>(children_, tree, layout, translation);
    }

private:
    Node lay_out(Tree& tree, const Limits& limits, const Rect* visible) {
        std::vector<FlexItem> items;
        items.reserve(children_.size());
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // The callbacks below hold plain pointers to the widget and its tree. They stay valid
            // because neither list changes size before flex_layout returns.
            Widget<M>* w = &children_[i].widget();
            Tree* t = &tree.children[i];
            FlexItem item;
            item.sizing = w->size();
            item.layout = [w, t](const Limits& l) { return w->layout(*t, l); };
            if (visible) {
                item.layout_visible = [w, t](const Limits& l, const Rect& v) { return w->layout_visible(*t, l, v); };
                // Tells flex_layout which child holds the focus. It is set just for a layout with
                // a visible rectangle, the case in which children can be skipped.
                item.pinned = holds_focus(*t);
            }
            items.push_back(std::move(item));
        }
        const Sizing s = size();
        return flex_layout(kAxis, limits, s.width, s.height, padding_, spacing_, align_, items, visible);
    }
    // Drawn when laid out and, having an area, near the viewport (a shadow may reach in).
    static bool in_view(const Layout& child, const Rect& viewport) {
        if (child.node().skipped) return false;
        const Rect b = child.bounds();
        // A child without area, say 0 by 20, counts as in view, since its bounds cannot show
        // whether it paints anything. Others are tested against the viewport grown by
        // kCullMarginPx.
        return !(b.width > 0 && b.height > 0) || overlaps(b, viewport.expanded(kCullMarginPx));
    }

    std::vector<Element<M>> children_;
    float spacing_ = 0;
    Padding padding_;
    Length width_ = Length::shrink(), height_ = Length::shrink();
    Alignment align_ = Alignment::Start;
};

template <class M>
using Row = Flex<M, Axis::Horizontal>;
template <class M>
using Column = Flex<M, Axis::Vertical>;

// The fold adds the arguments from left to right, so row<Msg>(a, b, c) has a as child 0 and c as
// child 2. M has to be named.
template <class M, class... C>
Row<M> row(C&&... children) {
    Row<M> r;
    (r.add(std::forward<C>(children)), ...);
    return r;
}
template <class M, class... C>
Column<M> column(C&&... children) {
    Column<M> c;
    (c.add(std::forward<C>(children)), ...);
    return c;
}

}  // namespace quorle::toolkit
