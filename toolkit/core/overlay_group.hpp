/*
 * Combines the overlays opened by sibling widgets into one. children_overlay collects them and
 * builds a group only for two or more. The group's layout makes one child node per overlay in item
 * order, and the other methods rely on the same index naming both. Later items are drawn on top,
 * so events and the pointer shape are resolved from last to first.
 */
#pragma once
// Several overlays at once (a container whose children each open one): drawn in order, the
// topmost gets events first.
#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

template <class M>
class OverlayGroup final : public Overlay<M> {
public:
    explicit OverlayGroup(std::vector<std::unique_ptr<Overlay<M>>> items) : items_(std::move(items)) {}

    Node layout(Size window) override {
        std::vector<Node> nodes;
        for (auto& o : items_) nodes.push_back(o->layout(window));
        return Node(window, std::move(nodes));
    }
    void draw(Renderer& r, const InheritedStyle& s, const Layout& l, Cursor c) override {
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->draw(r, s, l.child(i), c);
    }
    void update(const Event& e, const Layout& l, Cursor c, Shell<M>& shell) override {
        // With three items the indices run 2, 1, 0. An event captured by one item reaches none
        // below it, and one already captured on entry reaches no item at all.
        for (std::size_t i = items_.size(); i-- > 0 && !shell.is_event_captured();)
            items_[i]->update(e, l.child(i), c, shell);
    }
    mouse::Interaction mouse_interaction(const Layout& l, Cursor c) const override {
        for (std::size_t i = items_.size(); i-- > 0;)
            if (c.available && items_[i]->is_over(l.child(i), c.position))
                return items_[i]->mouse_interaction(l.child(i), c);
        return mouse::Interaction::None;
    }
    void damage(Damage& d, const InheritedStyle& s, const Layout& l, Cursor c) const override {
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->damage(d, s, l.child(i), c);
    }
    // The group's node spans the whole window, so the default bounds test would claim the pointer
    // everywhere; only the items' own areas count.
    bool is_over(const Layout& l, Point p) const override {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->is_over(l.child(i), p)) return true;
        return false;
    }

private:
    std::vector<std::unique_ptr<Overlay<M>>> items_;
};

// The overlays of a list of children: none, one, or a group.
template <class M>
std::unique_ptr<Overlay<M>> children_overlay(std::span<Element<M>> children, Tree& tree, const Layout& layout,
                                             Vector translation) {
    std::vector<std::unique_ptr<Overlay<M>>> found;
    // Child widgets, tree nodes and layout nodes are matched by position. A child skipped by the
    // layout is not asked for an overlay.
    for (std::size_t i = 0; i < children.size() && i < tree.children.size(); ++i)
        if (layout.child(i).node().skipped)
            continue;
        else if (auto o = children[i]->overlay(tree.children[i], layout.child(i), translation))
            found.push_back(std::move(o));
    if (found.empty()) return nullptr;
    // A lone overlay is handed on directly, without a group's extra layout level.
    if (found.size() == 1) return std::move(found.front());
    return std::make_unique<OverlayGroup<M>>(std::move(found));
}

}  // namespace quorle::toolkit
