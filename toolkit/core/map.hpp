/*
 * Lets a widget that publishes messages of type A stand in a tree whose messages are of type B.
 * Layout, drawing, state and damage calls go to the inner widget with the same arguments, so the
 * wrapper adds no tree node of its own. Only update does more: the inner widget runs against a
 * temporary shell, its messages pass through the function, and its flags are folded into the outer
 * shell. An overlay the inner widget opens is wrapped the same way and shares that function.
 */
#pragma once
// Element<A>::map: a wrapper widget that forwards everything and turns the messages its content
// publishes into another message type.
#include <functional>

#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

template <class A, class B>
class MapOverlay final : public Overlay<B> {
public:
    MapOverlay(std::unique_ptr<Overlay<A>> inner, std::shared_ptr<std::function<B(A)>> f)
        : inner_(std::move(inner)), f_(std::move(f)) {}
    Node layout(Size window) override { return inner_->layout(window); }
    void draw(Renderer& r, const InheritedStyle& s, const Layout& l, Cursor c) override { inner_->draw(r, s, l, c); }
    void update(const Event& e, const Layout& l, Cursor c, Shell<B>& shell) override {
        std::vector<A> local;
        Shell<A> inner(local, shell.platform());
        // Hands the outer capture state down, so the inner overlay can tell that an event is
        // already taken.
        inner.set_captured(shell.is_event_captured());
        inner_->update(e, l, c, inner);
        for (auto& m : local) shell.publish((*f_)(std::move(m)));
        // The flags are only ever ORed in, so a redraw or relayout requested earlier on the outer
        // shell survives.
        shell.merge_flags(inner);
    }
    mouse::Interaction mouse_interaction(const Layout& l, Cursor c) const override {
        return inner_->mouse_interaction(l, c);
    }
    bool is_over(const Layout& l, Point p) const override { return inner_->is_over(l, p); }
    void damage(Damage& d, const InheritedStyle& s, const Layout& l, Cursor c) const override {
        inner_->damage(d, s, l, c);
    }

private:
    std::unique_ptr<Overlay<A>> inner_;
    // Shared with the MapWidget that opened the overlay, so the function stays alive whichever of
    // the two is destroyed first.
    std::shared_ptr<std::function<B(A)>> f_;
};

template <class A, class B>
class MapWidget final : public Widget<B> {
public:
    MapWidget(Element<A> inner, std::function<B(A)> f)
        : inner_(std::move(inner)), f_(std::make_shared<std::function<B(A)>>(std::move(f))) {}

    Sizing size() const override { return inner_->size(); }
    Sizing size_hint() const override { return inner_->size_hint(); }
    Node layout(Tree& t, const Limits& l) override { return inner_->layout(t, l); }
    Node layout_visible(Tree& t, const Limits& l, const Rect& v) override { return inner_->layout_visible(t, l, v); }
    void draw(const Tree& t, Renderer& r, const InheritedStyle& s, const Layout& l, Cursor c,
              const Rect& v) const override {
        inner_->draw(t, r, s, l, c, v);
    }
    void damage(const Tree& t, Damage& d, const InheritedStyle& s, const Layout& l, Cursor c,
                const Rect& v) const override {
        // The same tree node as the inner widget: reported as itself, not as a child.
        inner_->damage(t, d, s, l, c, v);
    }
    // Tag, state and children come from the inner widget, so diff_tree compares inner kinds and
    // retained state survives a rebuild as if no wrapper were there.
    Tag tag() const override { return inner_->tag(); }
    State state() const override { return inner_->state(); }
    std::vector<Tree> children() const override { return inner_->children(); }
    void diff(Tree& t) const override { inner_->diff(t); }
    void operate(Tree& t, const Layout& l, Operation& op) override { inner_->operate(t, l, op); }
    void update(Tree& t, const Event& e, const Layout& l, Cursor c, Shell<B>& shell, const Rect& v) override {
        std::vector<A> local;
        Shell<A> inner(local, shell.platform());
        inner.set_captured(shell.is_event_captured());
        inner_->update(t, e, l, c, inner, v);
        // Messages are converted after the inner update has returned, in the order they were
        // published.
        for (auto& m : local) shell.publish((*f_)(std::move(m)));
        shell.merge_flags(inner);
    }
    mouse::Interaction mouse_interaction(const Tree& t, const Layout& l, Cursor c, const Rect& v) const override {
        return inner_->mouse_interaction(t, l, c, v);
    }
    std::unique_ptr<Overlay<B>> overlay(Tree& t, const Layout& l, Vector tr) override {
        auto o = inner_->overlay(t, l, tr);
        // Null has to stay null: a MapOverlay forwards without checking its inner pointer.
        if (!o) return nullptr;
        return std::make_unique<MapOverlay<A, B>>(std::move(o), f_);
    }

private:
    Element<A> inner_;
    std::shared_ptr<std::function<B(A)>> f_;
};

// Callable only on an rvalue, since the element's widget is moved into the wrapper. The element
// must hold a widget, because MapWidget forwards to it unchecked, and f must be copyable to fit in
// a std::function.
template <class M>
template <class F>
auto Element<M>::map(F f) && {
    using B = std::invoke_result_t<F, M>;
    return Element<B>(std::make_unique<MapWidget<M, B>>(std::move(*this), std::function<B(M)>(std::move(f))));
}

}  // namespace quorle::toolkit
