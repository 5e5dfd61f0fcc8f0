// The panel column: a header, a square body and a footer stacked vertically (the FX pad: the
// Y picker above, the XY pad, the X picker below). The square's side follows the width and the
// height left for it, capped at `max_side`; header and footer are stretched to the side, so
// the pickers line up with the pad. Stateless; GUI thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "toolkit/core/overlay_group.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::panels {

inline constexpr float kPanelColumnUnboundedSide = 240.0f;  // px, without a bounded width or height

// The square's side for the widest and tallest space, the header's and footer's heights.
inline float panel_column_side(float max_width, float max_height, float header_h, float footer_h, float spacing,
                               float max_side) {
    // Two gaps are taken off because the square sits between the header and the footer. An
    // infinite max_height makes r infinite, so testing r below also tells whether the height is
    // bounded.
    const float r = max_height - header_h - footer_h - 2 * spacing;
    float s;
    if (std::isfinite(max_width)) {
        // With both bounds present the smaller one wins: a width of 300 with 348 left gives 300,
        // which max_side 240 then cuts to 240. When the header and footer alone exceed the height,
        // r is negative and the side becomes 0 instead.
        s = std::isfinite(r) ? std::max(std::min(max_width, r), 0.0f) : std::max(max_width, 0.0f);
    } else {
        s = std::isfinite(r) ? std::max(r, 0.0f) : kPanelColumnUnboundedSide;
    }
    // A NaN max_side means no cap. The cap comes last, so it also limits the fallback side used
    // when neither dimension is bounded.
    if (!std::isnan(max_side)) s = std::min(s, max_side);
    return s;
}

template <class M>
class PanelColumn final : public toolkit::Widget<M> {
public:
    PanelColumn(toolkit::Element<M> header, toolkit::Element<M> body, toolkit::Element<M> footer, float spacing,
                float max_side)
        : children_{std::move(header), std::move(body), std::move(footer)}, spacing_(spacing), max_side_(max_side) {}

    // The width is reported as shrink because layout derives it from the side; the height is fill
    // because the side depends on the height the parent offers.
    toolkit::Sizing size() const override { return {toolkit::Length::shrink(), toolkit::Length::fill()}; }
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Limits& limits) override {
        // A tree without three child states gives an empty node with no child layouts, so count()
        // is 0 and the later passes touch nothing.
        if (tree.children.size() != 3) return toolkit::Node(toolkit::Size{0, 0});
        const float W = limits.max.width, H = limits.max.height;
        const toolkit::Limits loose{{0, 0}, {W, H}};
        // The header and footer are laid out twice. This loose pass only yields their heights,
        // which the side depends on; its nodes are dropped.
        const float h0 = children_[0]->layout(tree.children[0], loose).size().height;
        const float h2 = children_[2]->layout(tree.children[2], loose).size().height;
        const float s = panel_column_side(W, H, h0, h2, spacing_, max_side_);
        // Equal minimum and maximum widths force each part to exactly s. The header and footer may
        // not grow past the heights measured above, so the side computed from those heights stays
        // valid.
        toolkit::Node header = children_[0]->layout(tree.children[0], {{s, 0}, {s, h0}});
        toolkit::Node body = children_[1]->layout(tree.children[1], {{s, 0}, {s, s}});
        toolkit::Node footer = children_[2]->layout(tree.children[2], {{s, 0}, {s, h2}});
        header.move_to({0, 0});
        // Offsets use the measured heights, not those of the second pass. With h0 and h2 at 24, s
        // at 240 and spacing 6, the body starts at 30, the footer at 276, and the column is 300
        // high.
        body.move_to({0, h0 + spacing_});
        footer.move_to({0, h0 + s + 2 * spacing_});
        return toolkit::Node(toolkit::Size{s, h0 + h2 + s + 2 * spacing_},
                             {std::move(header), std::move(body), std::move(footer)});
    }
    void draw(const toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::InheritedStyle& style,
              const toolkit::Layout& layout, toolkit::Cursor cursor, const toolkit::Rect& viewport) const override {
        for (std::size_t i = 0; i < count(tree, layout); ++i)
            children_[i]->draw(tree.children[i], r, style, layout.child(i), cursor, viewport);
    }
    void damage(const toolkit::Tree& tree, toolkit::Damage& d, const toolkit::InheritedStyle& style,
                const toolkit::Layout& layout, toolkit::Cursor cursor, const toolkit::Rect& viewport) const override {
        for (std::size_t i = 0; i < count(tree, layout); ++i)
            d.child(i, children_[i].widget(), tree.children[i], style, layout.child(i), cursor, viewport);
    }
    std::vector<toolkit::Tree> children() const override { return toolkit::children_trees<M>(children_); }
    // Child states are matched by position, so the order header, body, footer must stay the same
    // from one rebuild to the next.
    void diff(toolkit::Tree& tree) const override { toolkit::diff_children<M>(tree, children_); }
    void operate(toolkit::Tree& tree, const toolkit::Layout& layout, toolkit::Operation& op) override {
        for (std::size_t i = 0; i < count(tree, layout); ++i)
            children_[i]->operate(tree.children[i], layout.child(i), op);
    }
    void update(toolkit::Tree& tree, const toolkit::Event& e, const toolkit::Layout& layout, toolkit::Cursor cursor,
                toolkit::Shell<M>& shell, const toolkit::Rect& viewport) override {
        // Each event goes to all the children in order; the loop doesn't stop when one of them has
        // handled it.
        for (std::size_t i = 0; i < count(tree, layout); ++i)
            children_[i]->update(tree.children[i], e, layout.child(i), cursor, shell, viewport);
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Layout& layout,
                                                  toolkit::Cursor cursor,
                                                  const toolkit::Rect& viewport) const override {
        toolkit::mouse::Interaction best = toolkit::mouse::Interaction::None;
        // The children's answers are merged by the order of the Interaction enumeration: the
        // largest value wins, and None is the starting point.
        for (std::size_t i = 0; i < count(tree, layout); ++i)
            best = std::max(best, children_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport));
        return best;
    }
    std::unique_ptr<toolkit::Overlay<M>> overlay(toolkit::Tree& tree, const toolkit::Layout& layout,
                                                 toolkit::Vector translation) override {
        // children_overlay takes the whole array instead of a count, so it is called only when all
        // three children have both a state and a layout.
        if (count(tree, layout) < 3) return nullptr;
        return toolkit::children_overlay<M>(children_, tree, layout, translation);
    }

private:
    // The loops index the widgets, the tree and the layout with the same i; the smallest of the
    // three sizes keeps that index in range when the tree or layout holds fewer children.
    static std::size_t count(const toolkit::Tree& tree, const toolkit::Layout& layout) {
        return std::min({tree.children.size(), layout.child_count(), std::size_t{3}});
    }

    std::array<toolkit::Element<M>, 3> children_;
    float spacing_;
    float max_side_;
};

}  // namespace quorle::pallidor::panels
