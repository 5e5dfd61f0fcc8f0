/*
 * Wraps a single child in an optional styled box and sizes itself from its own lengths and the
 * child's size hint. Layout goes through padded_layout, which gets the child's layout as a
 * callback. Drawing and damage tracking follow the same path: current_style picks the style for
 * the pointer's place, the box comes first, then the child with the text colour handed down. The
 * two must stay in step, since a change in what is painted has to show up in what is reported.
 */
#pragma once
// One child in a padded box with alignment and a style (background, border, shadow, text
// colour) computed from its status at every draw.
#include <functional>
#include <optional>

#include "toolkit/core/widget.hpp"
#include "toolkit/render/renderer.hpp"
#include "toolkit/widgets/single_child.hpp"

namespace quorle::toolkit {

struct ContainerStyle {
    std::optional<Color> text_color;
    std::optional<Background> background;
    Border border;
    Shadow shadow;
    bool snap = true;  // align to whole pixels (kept for styles that ask; drawing is unsnapped)
};

enum class ContainerStatus { Active, Hovered };

// Draws a style's box; shared by containers, buttons and menus.
inline void draw_box(Renderer& r, const Rect& bounds, const std::optional<Background>& bg, const Border& border,
                     const Shadow& shadow) {
    // A missing background is not enough to skip the box: a border of width 1 or a shadow with
    // some alpha still paints, over a transparent fill.
    if (!bg && border.width <= 0 && shadow.color.a <= 0) return;
    r.fill_quad({bounds, border, shadow}, bg.value_or(Background{kTransparent}));
}

// Reports what draw_box paints, for damage tracking.
inline void report_box(Damage& d, const Rect& bounds, const std::optional<Background>& bg, const Border& border,
                       const Shadow& shadow, const Rect& viewport) {
    // The test has to match the one in draw_box, or a box would be painted without being reported.
    if (!bg && border.width <= 0 && shadow.color.a <= 0) return;
    const Quad q{bounds, border, shadow};
    // The area comes from quad_reach and not from the bounds, because a shadow can fall outside
    // the box.
    d.drawn(quad_reach(q).intersection(viewport), quad_key(q, bg.value_or(Background{kTransparent})));
}

template <class M>
class Container final : public SingleChild<M> {
    using SingleChild<M>::content_;

public:
    using StyleFn = std::function<ContainerStyle(ContainerStatus)>;

    template <IntoElement<M> C>
    explicit Container(C&& content) : SingleChild<M>(std::forward<C>(content)) {}

    // The setters chain on a temporary and return a reference to that same object, so the result
    // must be used or moved before the full expression ends. A named container needs std::move
    // first.
    Container&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    Container&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Container&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Container&& max_width(float w) && {
        max_width_ = w;
        return std::move(*this);
    }
    Container&& max_height(float h) && {
        max_height_ = h;
        return std::move(*this);
    }
    Container&& align_x(Alignment a) && {
        align_x_ = a;
        return std::move(*this);
    }
    Container&& align_y(Alignment a) && {
        align_y_ = a;
        return std::move(*this);
    }
    Container&& center() && {
        align_x_ = align_y_ = Alignment::Center;
        return std::move(*this);
    }
    Container&& style(StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }
    Container&& clip(bool c = true) && {
        clip_ = c;
        return std::move(*this);
    }

    Sizing size() const override {
        const Sizing hint = content_->size_hint();
        // A length left at shrink gives way to content that fills, so a container around a filling
        // child fills as well.
        return {width_.fluid(hint.width), height_.fluid(hint.height)};
    }
    // A parent that asks for the hint thus sees a fill that came from the content, through nested
    // containers too.
    Sizing size_hint() const override { return size(); }
    Node layout(Tree& tree, const Limits& limits) override {
        const Sizing s = size();
        return padded_layout(limits, s.width, s.height, max_width_, max_height_, padding_, align_x_, align_y_,
                             [&](const Limits& l) { return content_->layout(tree.children[0], l); });
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& inherited, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        const Rect b = layout.bounds();
        InheritedStyle style = inherited;
        // This runs before the child is drawn because current_style also writes the text colour
        // into `style`. The box is painted outside the clip layer below, so clipping does not cut
        // off its shadow.
        if (const auto cs = current_style(b, cursor, style)) draw_box(r, b, cs->background, cs->border, cs->shadow);
        if (clip_) {
            const Rect v = viewport.intersection(b);
            r.with_layer(v, [&] { content_->draw(tree.children[0], r, style, layout.child(0), cursor, v); });
        } else {
            content_->draw(tree.children[0], r, style, layout.child(0), cursor, viewport);
        }
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle& inherited, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        const Rect b = layout.bounds();
        InheritedStyle style = inherited;
        if (const auto cs = current_style(b, cursor, style))
            report_box(d, b, cs->background, cs->border, cs->shadow, viewport);
        // The child gets the same style and the same clipped viewport as in draw, so the reported
        // area matches the painted one.
        d.child(0, content_.widget(), tree.children[0], style, layout.child(0), cursor,
                clip_ ? viewport.intersection(b) : viewport);
    }

private:
    // The style for the pointer's place (none without a style function); passes its text
    // colour on to `inherited`.
    std::optional<ContainerStyle> current_style(const Rect& b, Cursor cursor, InheritedStyle& inherited) const {
        if (!style_) return std::nullopt;
        // Both draw and damage end up here, so the style function should give the same answer for
        // the same status within a frame.
        ContainerStyle cs = style_(cursor.is_over(b) ? ContainerStatus::Hovered : ContainerStatus::Active);
        if (cs.text_color) inherited.text_color = *cs.text_color;
        return cs;
    }

    Padding padding_;
    Length width_ = Length::shrink(), height_ = Length::shrink();
    float max_width_ = kInfinity, max_height_ = kInfinity;
    Alignment align_x_ = Alignment::Start, align_y_ = Alignment::Start;
    StyleFn style_;
    bool clip_ = false;
};

// M cannot be deduced from the content and has to be named, as in container<Msg>(child).
template <class M, IntoElement<M> C>
Container<M> container(C&& content) {
    return Container<M>(std::forward<C>(content));
}

}  // namespace quorle::toolkit
