#pragma once
// Vertical scrolling: the content takes its full height and is clipped to the box; the wheel
// scrolls it (lines or pixels) and a 10 px bar on the right shows and drags the offset. While the
// content is taller than the box it is laid out beside the bar, not under it.
//
// Only what is in view is laid out and drawn: the content is laid out through layout_visible
// with the box's window onto it, so a long column of fixed-height rows costs the rows on screen.
// reveal() scrolls a child of the content into view when its key changes (a list's current row).
#include <algorithm>
#include <cstdint>
#include <optional>

#include "toolkit/core/widget.hpp"
#include "toolkit/widgets/container.hpp"
#include "toolkit/widgets/single_child.hpp"

namespace quorle::toolkit {

inline constexpr float kScrollbarWidthPx = 10;
inline constexpr float kScrollLinePx = 40;  // one wheel notch
inline constexpr float kMinThumbPx = 20;

// The bar of a box `box` onto content `content_height` tall seen from `offset` down: its track
// along the box's right edge and the thumb that stands for the part in view. No thumb while
// the content fits.
inline Rect scroll_track(const Rect& box) {
    return {box.right() - kScrollbarWidthPx, box.y, kScrollbarWidthPx, box.height};
}
inline std::optional<Rect> scroll_thumb(const Rect& box, float content_height, float offset) {
    if (content_height <= box.height || box.height <= 0) return std::nullopt;
    const float h = std::max(std::min(kMinThumbPx, box.height), box.height * box.height / content_height);
    const float y = box.y + offset / (content_height - box.height) * (box.height - h);
    return Rect{box.right() - kScrollbarWidthPx, y, kScrollbarWidthPx, h};
}
// The offset that puts the thumb's top at `thumb_top`, within 0 .. content_height - box height.
inline float scroll_offset_for_thumb(const Rect& box, float content_height, float thumb_height, float thumb_top) {
    const float travel = box.height - thumb_height, max_offset = std::max(0.f, content_height - box.height);
    return std::clamp(travel > 0 ? (thumb_top - box.y) / travel * max_offset : 0.f, 0.f, max_offset);
}
// The track and the thumb, the thumb brighter while `active` (held or under the pointer).
inline void draw_scrollbar(Renderer& r, const Rect& track, const Rect& thumb, bool active) {
    r.fill_quad({track, {kTransparent, 0, kScrollbarWidthPx / 2}, {}}, Color{1, 1, 1, 0.03f});
    r.fill_quad({thumb.expanded(-2), {kTransparent, 0, 3}, {}}, Color{1, 1, 1, active ? 0.28f : 0.16f});
}

template <class M>
class Scrollable final : public SingleChild<M> {
    using SingleChild<M>::content_;

public:
    struct ScrollState {
        float offset = 0;
        std::optional<float> grab;              // thumb drag: pointer y minus thumb top
        std::optional<std::uint64_t> revealed;  // the reveal key last acted on
    };

    template <IntoElement<M> C>
    explicit Scrollable(C&& content) : SingleChild<M>(std::forward<C>(content)) {}
    Scrollable&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Scrollable&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    // Brings child `index` of the content (a row of a column) fully into view on the first layout
    // and whenever `key` changes, scrolling as little as it takes. Between changes the user's
    // scrolling stands.
    Scrollable&& reveal(std::size_t index, std::uint64_t key) && {
        reveal_ = Reveal{index, key};
        return std::move(*this);
    }

    Sizing size() const override { return {width_, height_}; }
    Sizing size_hint() const override { return size(); }
    Node layout(Tree& tree, const Limits& limits) override {
        auto& st = tree.state_as<ScrollState>();
        const Limits l = limits.width(width_).height(height_);
        Tree& content_tree = tree.children[0];
        auto lay = [&](float width, const Rect& window) {
            return content_->layout_visible(content_tree, Limits{{}, {width, kInfinity}}, window);
        };
        // Sizes first, with nothing in view (only what cannot wait is laid out).
        float width = l.max.width;
        Node probe = lay(width, {});
        Size s = l.resolve(width_, height_, probe.size());
        if (probe.size().height > s.height && std::isfinite(width) && width > kScrollbarWidthPx) {
            width -= kScrollbarWidthPx;
            probe = lay(width, {});
            s = l.resolve(width_, height_, probe.size());
        }
        const float max_off = std::max(0.f, probe.size().height - s.height);
        float offset = std::clamp(st.offset, 0.f, max_off);
        if (reveal_ && st.revealed != reveal_->key) {
            st.revealed = reveal_->key;
            if (reveal_->index < probe.children.size()) {
                const Rect row = probe.children[reveal_->index].bounds;
                if (row.bottom() > offset + s.height) offset = row.bottom() - s.height;
                if (row.y < offset) offset = row.y;
                offset = std::clamp(offset, 0.f, max_off);
            }
        }
        st.offset = offset;
        // Only the content's own children are ever left out: when none was, the sizing pass
        // laid out everything already.
        const bool complete =
            std::none_of(probe.children.begin(), probe.children.end(), [](const Node& n) { return n.skipped; });
        std::vector<Node> kids;
        kids.push_back(complete ? std::move(probe)
                                : lay(width, Rect{0, offset, width, s.height}.expanded(kCullMarginPx)));
        return Node(s, std::move(kids));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        const auto& st = tree.state_as<ScrollState>();
        const Rect b = layout.bounds(), clip = viewport.intersection(b);
        const float offset = clamped(st.offset, layout);
        r.with_layer(clip, [&] {
            content_->draw(tree.children[0], r, style, content_layout(layout, offset), inside(cursor, clip), clip);
        });
        if (auto thumb = thumb_rect(layout, offset))
            draw_scrollbar(r, scroll_track(b), *thumb, st.grab || cursor.is_over(*thumb));
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle& style, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        const auto& st = tree.state_as<ScrollState>();
        const float offset = clamped(st.offset, layout);
        const Rect b = layout.bounds(), clip = viewport.intersection(b);
        d.child(0, content_.widget(), tree.children[0], style, content_layout(layout, offset), inside(cursor, clip),
                clip);
        if (auto thumb = thumb_rect(layout, offset)) {
            const bool active = st.grab || cursor.is_over(*thumb);
            d.drawn(scroll_track(b), Hasher().all(thumb->x, thumb->y, thumb->width, thumb->height, active).value());
        }
    }
    Tag tag() const override { return Tag::of<ScrollState>(); }
    State state() const override { return State::make<ScrollState>(); }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        auto& st = tree.state_as<ScrollState>();
        st.offset = clamped(st.offset, layout);
        const Rect b = layout.bounds();
        const Rect clip = viewport.intersection(b);
        // The bar first: a drag on it owns the pointer.
        if (auto thumb = thumb_rect(layout, st.offset)) {
            if (auto* p = std::get_if<mouse::ButtonPressed>(&e); p && p->button == mouse::Button::Left) {
                if (cursor.is_over(scroll_track(b))) {
                    if (!cursor.is_over(*thumb)) {
                        scroll_thumb_to(st, layout, cursor.position.y - thumb->height / 2);
                        scrolled(shell);
                    }
                    st.grab = cursor.position.y - thumb_rect(layout, st.offset)->y;
                    shell.capture_event();
                    shell.request_redraw();
                    return;
                }
            }
        }
        if (st.grab) {
            if (std::holds_alternative<mouse::CursorMoved>(e)) {
                const float before = st.offset;
                scroll_thumb_to(st, layout, cursor.position.y - *st.grab);
                if (st.offset != before) scrolled(shell);
                shell.capture_event();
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
                scrolled(shell);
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
        return content_->mouse_interaction(tree.children[0], content_layout(layout, st.offset), inside(cursor, clip),
                                           clip);
    }

private:
    Layout child_layout(const Tree& tree, const Layout& layout) const override {
        return content_layout(layout, tree.state_as<ScrollState>().offset);
    }
    static Cursor inside(Cursor c, const Rect& clip) { return c.is_over(clip) ? c : Cursor::unavailable(); }
    static float content_height(const Layout& l) { return l.node().children[0].bounds.height; }
    static float max_offset(const Layout& l) { return std::max(0.f, content_height(l) - l.bounds().height); }
    static float clamped(float offset, const Layout& l) { return std::clamp(offset, 0.f, max_offset(l)); }
    // The content seen in window coordinates, moved up by the offset.
    static Layout content_layout(const Layout& l, float offset) {
        return Layout(l.node().children[0], {l.bounds().x, l.bounds().y - clamped(offset, l)});
    }
    static std::optional<Rect> thumb_rect(const Layout& l, float offset) {
        return scroll_thumb(l.bounds(), content_height(l), offset);
    }
    static void scroll_thumb_to(ScrollState& st, const Layout& l, float thumb_top) {
        st.offset = scroll_offset_for_thumb(l.bounds(), content_height(l), thumb_rect(l, st.offset)->height, thumb_top);
    }
    // Another offset brings other children into view: they are laid out on the next layout.
    static void scrolled(Shell<M>& shell) {
        shell.request_redraw();
        shell.invalidate_layout();
    }

    struct Reveal {
        std::size_t index;
        std::uint64_t key;
    };

    std::optional<Reveal> reveal_;
    Length width_ = Length::fill(), height_ = Length::fill();
};

template <class M, IntoElement<M> C>
Scrollable<M> scrollable(C&& content) {
    return Scrollable<M>(std::forward<C>(content));
}

}  // namespace quorle::toolkit
