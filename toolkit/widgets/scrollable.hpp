#pragma once
// Vertical scrolling: the content is laid out at its full height and clipped to the box; the
// wheel scrolls it (lines or pixels) and a 10 px bar on the right shows and drags the offset.
#include <optional>

#include "toolkit/core/widget.hpp"
#include "toolkit/widgets/container.hpp"

namespace quorle::toolkit {

inline constexpr float kScrollbarWidthPx = 10;
inline constexpr float kScrollLinePx = 40;  // one wheel notch
inline constexpr float kMinThumbPx = 20;

template <class M> class Scrollable final : public Widget<M> {
public:
    struct ScrollState {
        float offset = 0;
        std::optional<float> grab;  // thumb drag: pointer y minus thumb top
    };

    template <IntoElement<M> C> explicit Scrollable(C&& content) : content_(std::forward<C>(content)) {}
    Scrollable&& width(Length w) && { width_ = w; return std::move(*this); }
    Scrollable&& height(Length h) && { height_ = h; return std::move(*this); }

    Sizing size() const override { return {width_, height_}; }
    Node layout(Tree& tree, const Limits& limits) override {
        const Limits l = limits.width(width_).height(height_);
        Node content = content_->layout(tree.children[0], Limits{{}, {l.max.width, kInfinity}});
        const Size s = l.resolve(width_, height_, content.size());
        std::vector<Node> kids;
        kids.push_back(std::move(content));
        return Node(s, std::move(kids));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        const auto& st = tree.state_as<ScrollState>();
        const Rect b = layout.bounds();
        const Rect clip = viewport.intersection(b);
        const float offset = clamped(st.offset, layout);
        r.with_layer(clip, [&] {
            content_->draw(tree.children[0], r, style, content_layout(layout, offset), inside(cursor, clip), clip);
        });
        if (auto thumb = thumb_rect(layout, offset)) {
            const Rect track{b.right() - kScrollbarWidthPx, b.y, kScrollbarWidthPx, b.height};
            r.fill_quad({track, {kTransparent, 0, kScrollbarWidthPx / 2}, {}}, Color{1, 1, 1, 0.03f});
            const bool active = st.grab || cursor.is_over(*thumb);
            r.fill_quad({thumb->expanded(-2), {kTransparent, 0, 3}, {}}, Color{1, 1, 1, active ? 0.28f : 0.16f});
        }
    }
    Tag tag() const override { return Tag::of<ScrollState>(); }
    State state() const override { return State::make<ScrollState>(); }
    std::vector<Tree> children() const override { return children_trees<M>({&content_, 1}); }
    void diff(Tree& tree) const override { diff_children<M>(tree, {&content_, 1}); }
    void operate(Tree& tree, const Layout& layout, Operation& op) override {
        content_->operate(tree.children[0], content_layout(layout, tree.state_as<ScrollState>().offset), op);
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        auto& st = tree.state_as<ScrollState>();
        st.offset = clamped(st.offset, layout);
        const Rect b = layout.bounds();
        const Rect clip = viewport.intersection(b);
        // The bar first: a drag on it owns the pointer.
        if (auto thumb = thumb_rect(layout, st.offset)) {
            if (auto* p = std::get_if<mouse::ButtonPressed>(&e); p && p->button == mouse::Button::Left) {
                const Rect track{b.right() - kScrollbarWidthPx, b.y, kScrollbarWidthPx, b.height};
                if (cursor.is_over(track)) {
                    if (!cursor.is_over(*thumb)) scroll_thumb_to(st, layout, cursor.position.y - thumb->height / 2);
                    st.grab = cursor.position.y - thumb_rect(layout, st.offset)->y;
                    shell.capture_event();
                    shell.request_redraw();
                    return;
                }
            }
        }
        if (st.grab) {
            if (std::holds_alternative<mouse::CursorMoved>(e)) {
                scroll_thumb_to(st, layout, cursor.position.y - *st.grab);
                shell.capture_event();
                shell.request_redraw();
                return;
            }
            if (auto* r = std::get_if<mouse::ButtonReleased>(&e); r && r->button == mouse::Button::Left) {
                st.grab.reset();
                shell.capture_event();
                shell.request_redraw();
                return;
            }
        }
        content_->update(tree.children[0], e, content_layout(layout, st.offset), inside(cursor, clip), shell, clip);
        if (shell.is_event_captured()) return;
        if (auto* w = std::get_if<mouse::WheelScrolled>(&e); w && cursor.is_over(clip)) {
            const float dy = w->delta.unit == mouse::ScrollDelta::Unit::Lines ? w->delta.y * kScrollLinePx : w->delta.y;
            const float next = clamped(st.offset - dy, layout);
            if (next != st.offset) {
                st.offset = next;
                shell.request_redraw();
            }
            if (max_offset(layout) > 0) shell.capture_event();
        }
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                         const Rect& viewport) const override {
        const auto& st = tree.state_as<ScrollState>();
        const Rect clip = viewport.intersection(layout.bounds());
        if (auto thumb = thumb_rect(layout, clamped(st.offset, layout)); thumb && (st.grab || cursor.is_over(*thumb)))
            return mouse::Interaction::None;
        return content_->mouse_interaction(tree.children[0], content_layout(layout, st.offset), inside(cursor, clip), clip);
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        return content_->overlay(tree.children[0], content_layout(layout, tree.state_as<ScrollState>().offset), translation);
    }

private:
    static Cursor inside(Cursor c, const Rect& clip) { return c.is_over(clip) ? c : Cursor::unavailable(); }
    static float content_height(const Layout& l) { return l.node().children[0].bounds.height; }
    static float max_offset(const Layout& l) { return std::max(0.f, content_height(l) - l.bounds().height); }
    static float clamped(float offset, const Layout& l) { return std::clamp(offset, 0.f, max_offset(l)); }
    // The content seen in window coordinates, moved up by the offset.
    static Layout content_layout(const Layout& l, float offset) {
        return Layout(l.node().children[0], {l.bounds().x, l.bounds().y - clamped(offset, l)});
    }
    static std::optional<Rect> thumb_rect(const Layout& l, float offset) {
        const Rect b = l.bounds();
        const float total = content_height(l);
        if (total <= b.height || b.height <= 0) return std::nullopt;
        const float h = std::max(std::min(kMinThumbPx, b.height), b.height * b.height / total);
        const float y = b.y + offset / max_offset(l) * (b.height - h);
        return Rect{b.right() - kScrollbarWidthPx, y, kScrollbarWidthPx, h};
    }
    static void scroll_thumb_to(ScrollState& st, const Layout& l, float thumb_top) {
        const Rect b = l.bounds();
        const float h = thumb_rect(l, st.offset)->height;
        const float travel = b.height - h;
        st.offset = clamped(travel > 0 ? (thumb_top - b.y) / travel * max_offset(l) : 0, l);
    }

    Element<M> content_;
    Length width_ = Length::fill(), height_ = Length::fill();
};

template <class M, IntoElement<M> C> Scrollable<M> scrollable(C&& content) { return Scrollable<M>(std::forward<C>(content)); }

}  // namespace quorle::toolkit
