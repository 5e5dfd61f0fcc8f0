// The press area of a source chip: a left press on it starts the source's drag and hands over
// where the pointer was (window coordinates), so that the drag can tell a click from a move
// without following the pointer while no drag runs. Also reports the pointer entering and
// leaving the chip. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::modulation {

template <class M> class SourceGrip final : public toolkit::Widget<M> {
public:
    struct GripState {
        bool hovered = false;
    };
    using PressFn = std::function<std::vector<M>(toolkit::Point)>;

    SourceGrip(toolkit::Element<M> content, PressFn on_press, M enter, M exit)
        : content_(std::move(content)), on_press_(std::move(on_press)), enter_(std::move(enter)),
          exit_(std::move(exit)) {}

    toolkit::Sizing size() const override { return content_->size(); }
    toolkit::Sizing size_hint() const override { return content_->size_hint(); }
    // One child node, so that tree and layout walk alike (the tests find controls that way).
    toolkit::Node layout(toolkit::Tree& tree, const toolkit::Limits& l) override {
        toolkit::Node content = content_->layout(tree.children[0], l);
        const toolkit::Size size = content.size();
        std::vector<toolkit::Node> kids;
        kids.push_back(std::move(content));
        return toolkit::Node(size, std::move(kids));
    }
    void draw(const toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::InheritedStyle& s,
              const toolkit::Layout& layout, toolkit::Cursor c, const toolkit::Rect& v) const override {
        content_->draw(tree.children[0], r, s, layout.child(0), c, v);
    }
    void damage(const toolkit::Tree& tree, toolkit::Damage& d, const toolkit::InheritedStyle& s,
                const toolkit::Layout& layout, toolkit::Cursor c, const toolkit::Rect& v) const override {
        d.child(0, content_.widget(), tree.children[0], s, layout.child(0), c, v);
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<GripState>(); }
    toolkit::State state() const override { return toolkit::State::make<GripState>(); }
    std::vector<toolkit::Tree> children() const override { return toolkit::children_trees<M>({&content_, 1}); }
    void diff(toolkit::Tree& tree) const override { toolkit::diff_children<M>(tree, {&content_, 1}); }
    void update(toolkit::Tree& tree, const toolkit::Event& e, const toolkit::Layout& layout, toolkit::Cursor cursor,
                toolkit::Shell<M>& shell, const toolkit::Rect& viewport) override {
        namespace mouse = toolkit::mouse;
        content_->update(tree.children[0], e, layout.child(0), cursor, shell, viewport);
        if (shell.is_event_captured()) return;
        auto& st = tree.state_as<GripState>();
        const bool over = cursor.is_over(layout.bounds());
        if (over != st.hovered) {
            st.hovered = over;
            shell.publish(over ? enter_ : exit_);
        }
        const auto* p = std::get_if<mouse::ButtonPressed>(&e);
        if (over && p && p->button == mouse::Button::Left) {
            for (M& m : on_press_(cursor.position)) shell.publish(std::move(m));
            shell.capture_event();
        }
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree&, const toolkit::Layout& layout,
                                                  toolkit::Cursor cursor, const toolkit::Rect&) const override {
        return cursor.is_over(layout.bounds()) ? toolkit::mouse::Interaction::Pointer : toolkit::mouse::Interaction::None;
    }

private:
    toolkit::Element<M> content_;
    PressFn on_press_;
    M enter_, exit_;
};

}  // namespace quorle::pallidor::modulation
