/*
 * Lays out, draws and routes input through layers that share one box. One index ties a layer to
 * its placement, its tree child and its layout child, so these must stay in the same order. Layout
 * takes the base size from layer 0 and fits or places the others against it. Drawing and damage
 * run from the bottom up, input and the pointer's shape from the top down, and blocks() decides
 * for each of them whether the layers underneath still see the cursor.
 */
#pragma once
// Layers drawn over each other. The first layer sizes the stack; each later layer either covers
// it or is placed at a point (absolutely, at its own size). Input goes to the topmost layer
// first; an opaque layer under the cursor hides the cursor from the layers below, an
// input-transparent one does not.
#include <optional>

#include "toolkit/core/overlay_group.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

// For layer 0 `at` has no effect, since layout() reads it only from layer 1 on.
struct Placement {
    std::optional<Point> at;  // absent: the layer covers the stack
    bool input_transparent = false;
};

template <class M>
class Stack final : public Widget<M> {
public:
    template <IntoElement<M> C>
    Stack&& push(C&& layer, Placement p = {}) && {
        add(std::forward<C>(layer), p);
        return std::move(*this);
    }
    // The two vectors grow together: layout() and blocks() look up placements_ by layer index
    // without a check.
    template <IntoElement<M> C>
    void add(C&& layer, Placement p = {}) {
        layers_.emplace_back(std::forward<C>(layer));
        placements_.push_back(p);
    }
    Stack&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Stack&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }

    Sizing size() const override {
        Sizing s{width_, height_};
        // The first layer's hint is worked into the stack's own lengths, and layout() resolves
        // against the result. A stack without layers keeps its lengths as set.
        if (!layers_.empty()) {
            const Sizing h = layers_.front()->size_hint();
            s.width = s.width.fluid(h.width);
            s.height = s.height.fluid(h.height);
        }
        return s;
    }
    Node layout(Tree& tree, const Limits& limits) override {
        const Sizing s = size();
        const Limits l = limits.width(s.width).height(s.height);
        std::vector<Node> nodes;
        Size base{};
        if (!layers_.empty()) {
            nodes.push_back(layers_[0]->layout(tree.children[0], l));
            base = l.resolve(s.width, s.height, nodes[0].size());
        }
        for (std::size_t i = 1; i < layers_.size(); ++i) {
            if (placements_[i].at) {
                // Default limits rather than the base: a placed layer is not held to the stack's
                // size and may reach past its edges.
                Node n = layers_[i]->layout(tree.children[i], Limits{});
                n.move_to(*placements_[i].at);
                nodes.push_back(std::move(n));
            } else {
                // The base is an upper bound only. With a base of 200 by 100, a layer that fills
                // gets all of it, while one that shrinks may come out smaller.
                nodes.push_back(layers_[i]->layout(tree.children[i], Limits{{}, base}));
            }
        }
        return Node(base, std::move(nodes));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        for (std::size_t i = 0; i < layers_.size(); ++i)
            if (!r.can_skip(tree.children[i]))
                layers_[i]->draw(tree.children[i], r, style, layout.child(i),
                                 cursor_for(tree, layout, cursor, viewport, i), viewport);
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle& style, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        // The cursor is worked out as in draw(), so the hover state recorded for a layer is the
        // one it is drawn with. Change both together.
        for (std::size_t i = 0; i < layers_.size(); ++i)
            d.child(i, layers_[i].widget(), tree.children[i], style, layout.child(i),
                    cursor_for(tree, layout, cursor, viewport, i), viewport);
    }
    std::vector<Tree> children() const override { return children_trees<M>(layers_); }
    void diff(Tree& tree) const override { diff_children<M>(tree, layers_); }
    void operate(Tree& tree, const Layout& layout, Operation& op) override {
        for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i]->operate(tree.children[i], layout.child(i), op);
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        // The test comes before the decrement, so three layers are visited as 2, 1, 0 and an empty
        // stack not at all. A captured event goes no further down.
        for (std::size_t i = layers_.size(); i-- > 0 && !shell.is_event_captured();) {
            layers_[i]->update(tree.children[i], e, layout.child(i), cursor, shell, viewport);
            // Lower layers still get the event, only without a cursor, so input that does not
            // depend on the pointer can reach them. The question is asked after the layer's update
            // and so sees the state that update left.
            if (blocks(tree, layout, cursor, viewport, i)) cursor = Cursor::unavailable();
        }
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                         const Rect& viewport) const override {
        // The topmost layer with an answer other than None decides the pointer. Input-transparent
        // layers are asked too; the flag only keeps them from hiding the cursor.
        for (std::size_t i = layers_.size(); i-- > 0;) {
            auto m = layers_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
            if (m != mouse::Interaction::None) return m;
            if (blocks(tree, layout, cursor, viewport, i)) cursor = Cursor::unavailable();
        }
        return mouse::Interaction::None;
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        return children_overlay<M>(layers_, tree, layout, translation);
    }

private:
    // An opaque layer blocks the cursor where it shows something interactive.
    bool blocks(const Tree& tree, const Layout& layout, Cursor cursor, const Rect& viewport, std::size_t i) const {
        // Lying under the cursor is not enough: a covering layer that answers None at that point
        // lets the cursor through to what is below.
        return !placements_[i].input_transparent && cursor.is_over(layout.child(i).bounds()) &&
               layers_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport) !=
                   mouse::Interaction::None;
    }
    Cursor cursor_for(const Tree& tree, const Layout& layout, Cursor cursor, const Rect& viewport,
                      std::size_t i) const {
        // Checks just the layers above i: of three layers, layer 0 is tested against 2 and then 1,
        // and layer 2 against none, so the top layer keeps the cursor.
        for (std::size_t k = layers_.size(); k-- > i + 1;)
            if (blocks(tree, layout, cursor, viewport, k)) return Cursor::unavailable();
        return cursor;
    }

    std::vector<Element<M>> layers_;
    std::vector<Placement> placements_;
    Length width_ = Length::shrink(), height_ = Length::shrink();
};

template <class M, class... C>
Stack<M> stack(C&&... layers) {
    // The fold adds from left to right, so the first argument becomes the bottom layer that sizes
    // the stack. All get the default placement; a layer at a point needs push() or add().
    Stack<M> s;
    (s.add(std::forward<C>(layers)), ...);
    return s;
}

}  // namespace quorle::toolkit
