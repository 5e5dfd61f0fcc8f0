/*
 * Passes each event to its content first and then, unless the content captured it, turns it into
 * messages of its own. Whether the pointer was inside at the last handled event is kept in the
 * tree, and a change of that yields the enter and exit messages. Presses, releases and scrolling
 * that have a handler are captured, while enter, exit and move are published without capture. The
 * area adds no layout node, so the content is given the area's own layout throughout.
 */
#pragma once
// Turns pointer activity over its content into messages and sets the pointer shape.
#include <functional>
#include <optional>

#include "toolkit/widgets/single_child.hpp"

namespace quorle::toolkit {

template <class M>
class MouseArea final : public SingleChild<M> {
    using SingleChild<M>::content_;

public:
    struct AreaState {
        // Compared with the pointer's present place in update; a difference means that it has
        // entered or left.
        bool hovered = false;
    };

    template <IntoElement<M> C>
    explicit MouseArea(C&& content) : SingleChild<M>(std::forward<C>(content)) {}

    MouseArea&& on_press(M m) && {
        on_press_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_release(M m) && {
        on_release_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_right_press(M m) && {
        on_right_press_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_enter(M m) && {
        on_enter_ = std::move(m);
        return std::move(*this);
    }
    MouseArea&& on_exit(M m) && {
        on_exit_ = std::move(m);
        return std::move(*this);
    }
    // Position relative to the area's top left.
    MouseArea&& on_move(std::function<M(Point)> f) && {
        on_move_ = std::move(f);
        return std::move(*this);
    }
    // The callback gets the delta as it arrived, in lines or in pixels, so it has to look at the
    // unit.
    MouseArea&& on_scroll(std::function<M(mouse::ScrollDelta)> f) && {
        on_scroll_ = std::move(f);
        return std::move(*this);
    }
    MouseArea&& interaction(mouse::Interaction i) && {
        interaction_ = i;
        return std::move(*this);
    }

    // The content's node is the area's own.
    Node layout(Tree& tree, const Limits& l) override { return content_->layout(tree.children[0], l); }
    Node layout_visible(Tree& tree, const Limits& l, const Rect& v) override {
        return content_->layout_visible(tree.children[0], l, v);
    }
    Tag tag() const override { return Tag::of<AreaState>(); }
    State state() const override { return State::make<AreaState>(); }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        // The content goes first, so a button inside the area can take a press before the area
        // reacts to it.
        content_->update(tree.children[0], e, layout, cursor, shell, viewport);
        if (shell.is_event_captured()) return;
        auto& st = tree.state_as<AreaState>();
        const Rect b = layout.bounds();
        const bool over = cursor.is_over(b);
        // The test does not depend on the kind of event, so an area that moves under a resting
        // pointer notices at the next event. When a move brings the pointer in, the enter message
        // is published before the move message.
        if (over != st.hovered) {
            st.hovered = over;
            if (over && on_enter_) shell.publish(*on_enter_);
            if (!over && on_exit_) shell.publish(*on_exit_);
        }
        // With the area at (100, 40) and the pointer at (130, 50), the callback gets (30, 10).
        if (std::holds_alternative<mouse::CursorMoved>(e) && over && on_move_)
            shell.publish(on_move_(cursor.position - Vector{b.x, b.y}));
        if (!over) return;
        auto publish = [&](const std::optional<M>& m) {
            // Without a message the event stays uncaptured and can still be used by a widget
            // further out.
            if (!m) return;
            shell.publish(*m);
            shell.capture_event();
        };
        if (auto* p = std::get_if<mouse::ButtonPressed>(&e)) {
            if (p->button == mouse::Button::Left) publish(on_press_);
            if (p->button == mouse::Button::Right) publish(on_right_press_);
        } else if (auto* r = std::get_if<mouse::ButtonReleased>(&e); r && r->button == mouse::Button::Left) {
            publish(on_release_);
        } else if (auto* w = std::get_if<mouse::WheelScrolled>(&e); w && on_scroll_) {
            shell.publish(on_scroll_(w->delta));
            shell.capture_event();
        }
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                         const Rect& viewport) const override {
        auto inner = content_->mouse_interaction(tree.children[0], layout, cursor, viewport);
        // The content's pointer shape wins; the area's own fills in where the content has none.
        if (inner != mouse::Interaction::None) return inner;
        return cursor.is_over(layout.bounds()) ? interaction_ : mouse::Interaction::None;
    }

private:
    // Since the content shares the area's node, its layout is this one and not a child of it.
    // Taking child 0 here would reach one level too deep.
    Layout child_layout(const Tree&, const Layout& layout) const override { return layout; }

    std::optional<M> on_press_, on_release_, on_right_press_, on_enter_, on_exit_;
    std::function<M(Point)> on_move_;
    std::function<M(mouse::ScrollDelta)> on_scroll_;
    mouse::Interaction interaction_ = mouse::Interaction::None;
};

template <class M, IntoElement<M> C>
MouseArea<M> mouse_area(C&& content) {
    return MouseArea<M>(std::forward<C>(content));
}

}  // namespace quorle::toolkit
