#pragma once
// The widget interface, its overlay layer, and Element<M>, the owning handle views return.
//
//   1 size / 2 size_hint   how the widget wants to be sized (Length per axis)
//   3 layout               its node (and its children's) inside the limits
//   4 draw                 immediate drawing into the renderer
//   5 tag / 6 state        the kind and the initial value of its retained state
//   7 children / 8 diff    its children's tree nodes; reconciling them on a rebuild
//   9 operate              tree walks (focus by id)
//  10 update               events: publish messages, capture, request redraws
//  11 mouse_interaction    the pointer shape over it
//  12 overlay              a layer drawn above everything (menus, tooltips)
//  +  damage               what its drawing covers and depends on (below)
//
// Damage tracking. Each frame the runtime asks the tree what it draws (damage, called with what
// draw would get) and repaints only where that differs from the frame before. A widget tells
// the toolkit it is unchanged by overriding damage() and reporting its own drawing as
//     d.drawn(area, key);
// where `area` holds everything it paints (window coordinates, shadows included) and `key` is a
// hash (Hasher) of everything its look depends on: values, colours, status, its bounds. The same
// area and key as last frame cost nothing. It reports each child with
//     d.child(i, child_widget, tree.children[i], style, child_layout, cursor, viewport);
// A widget that keeps the default is taken conservatively: its bounds, grown by kCullMarginPx,
// are repainted on every frame (children included), which is always correct and only costs time
// (a display whose picture moves with the audio is best left that way). A widget that paints
// farther outside its bounds than that margin must override damage().
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/core/color.hpp"
#include "toolkit/core/damage.hpp"
#include "toolkit/core/event.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/operation.hpp"
#include "toolkit/core/shell.hpp"
#include "toolkit/core/tree.hpp"

namespace quorle::toolkit {

// Widgets draw through the renderer by reference; those that draw include its header.
class Renderer;

// What a parent hands down when drawing (the text colour of containers).
struct InheritedStyle {
    Color text_color{0.9137255f, 0.92156863f, 0.93333334f, 1};
};

// A layer above the widget tree, laid out in window coordinates.
template <class M>
class Overlay {
public:
    virtual ~Overlay() = default;
    virtual Node layout(Size window) = 0;
    virtual void draw(Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor cursor) = 0;
    virtual void update(const Event& event, const Layout& layout, Cursor cursor, Shell<M>& shell) {}
    virtual mouse::Interaction mouse_interaction(const Layout& layout, Cursor cursor) const {
        return mouse::Interaction::None;
    }
    // Whether the pointer is over it (the widgets below then see no cursor).
    virtual bool is_over(const Layout& layout, Point p) const { return layout.bounds().contains(p); }
    // Damage tracking, as for widgets; the default repaints its bounds (and the margin) every frame.
    virtual void damage(Damage& d, const InheritedStyle& style, const Layout& layout, Cursor cursor) const {
        d.changed(layout.bounds().expanded(kCullMarginPx));
    }
};

template <class M>
class Widget {
public:
    virtual ~Widget() = default;

    virtual Sizing size() const = 0;
    virtual Sizing size_hint() const { return size(); }
    virtual Node layout(Tree& tree, const Limits& limits) = 0;
    // Layout for a widget seen only through `visible` (in its own coordinates; scrollables pass
    // their view). It may leave children outside it skipped (Node::skipped). The default lays
    // out everything.
    virtual Node layout_visible(Tree& tree, const Limits& limits, const Rect& visible) { return layout(tree, limits); }
    virtual void draw(const Tree& tree, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor cursor,
                      const Rect& viewport) const = 0;
    virtual Tag tag() const { return Tag::stateless(); }
    virtual State state() const { return {}; }
    virtual std::vector<Tree> children() const { return {}; }
    virtual void diff(Tree& tree) const {}
    virtual void operate(Tree& tree, const Layout& layout, Operation& op) {}
    virtual void update(Tree& tree, const Event& event, const Layout& layout, Cursor cursor, Shell<M>& shell,
                        const Rect& viewport) {}
    virtual mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                                 const Rect& viewport) const {
        return mouse::Interaction::None;
    }
    virtual std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) {
        return nullptr;
    }
    // Reports the widget's drawing for damage tracking (see the top of this file). The default
    // cannot tell what changed: its bounds are repainted on every frame.
    virtual void damage(const Tree& tree, Damage& d, const InheritedStyle& style, const Layout& layout, Cursor cursor,
                        const Rect& viewport) const {
        d.changed(layout.bounds().expanded(kCullMarginPx).intersection(viewport));
    }
};

template <class M>
class Element;

// Anything a view can place: a widget of message M, or a message-free item (text, space,
// canvas) that knows how to become a widget of any message type.
template <class T, class M>
concept IntoElement = std::is_convertible_v<T, Element<M>>;

template <class M>
class Element {
public:
    using Message = M;

    Element() = default;
    explicit Element(std::unique_ptr<Widget<M>> w) : widget_(std::move(w)) {}
    template <class W>
    requires std::is_base_of_v<Widget<M>, std::decay_t<W>> Element(W&& w)
        : widget_(std::make_unique<std::decay_t<W>>(std::forward<W>(w))) {}

    Widget<M>& widget() { return *widget_; }
    const Widget<M>& widget() const { return *widget_; }
    Widget<M>* operator->() { return widget_.get(); }
    const Widget<M>* operator->() const { return widget_.get(); }
    explicit operator bool() const { return widget_ != nullptr; }

    // The same element publishing f(message) instead of message.
    template <class F>
    auto map(F f) &&;

private:
    std::unique_ptr<Widget<M>> widget_;
};

// A fresh tree node for a widget: its tag, its initial state and its children's nodes.
template <class M>
Tree make_tree(const Widget<M>& w) {
    Tree t;
    t.tag = w.tag();
    t.state = w.state();
    t.children = w.children();
    return t;
}

// Keeps the node when the widget has the same tag, else replaces it (destroying the old state).
template <class M>
void diff_tree(Tree& tree, const Widget<M>& w) {
    if (tree.tag == w.tag()) {
        w.diff(tree);
    } else {
        tree = make_tree(w);
    }
}

// Reconciles a node's children with the new child widgets, by position.
template <class M>
void diff_children(Tree& tree, std::span<const Element<M>> elements) {
    if (tree.children.size() > elements.size()) tree.children.resize(elements.size());
    for (std::size_t i = 0; i < tree.children.size(); ++i) diff_tree(tree.children[i], elements[i].widget());
    for (std::size_t i = tree.children.size(); i < elements.size(); ++i)
        tree.children.push_back(make_tree(elements[i].widget()));
}

template <class M>
std::vector<Tree> children_trees(std::span<const Element<M>> elements) {
    std::vector<Tree> out;
    out.reserve(elements.size());
    for (const auto& e : elements) out.push_back(make_tree(e.widget()));
    return out;
}

}  // namespace quorle::toolkit

#include "toolkit/core/map.hpp"
