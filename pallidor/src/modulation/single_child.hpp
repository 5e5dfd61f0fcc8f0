// What the modulation views' wrappers share: one content element laid out as the only child
// node, drawn and reported for damage as it is, with a widget state of type S. Subclasses add
// the input handling. GUI thread.
#pragma once

#include <vector>

#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::modulation {

template <class M, class S> class SingleChild : public toolkit::Widget<M> {
public:
    explicit SingleChild(toolkit::Element<M> content) : content_(std::move(content)) {}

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
        d.child(0, content_.widget(), tree.children[0], s, layout.child(0), c, v);  // nothing of its own
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<S>(); }
    toolkit::State state() const override { return toolkit::State::make<S>(); }
    std::vector<toolkit::Tree> children() const override { return toolkit::children_trees<M>({&content_, 1}); }
    void diff(toolkit::Tree& tree) const override { toolkit::diff_children<M>(tree, {&content_, 1}); }
    void operate(toolkit::Tree& tree, const toolkit::Layout& layout, toolkit::Operation& op) override {
        content_->operate(tree.children[0], layout.child(0), op);
    }
    std::unique_ptr<toolkit::Overlay<M>> overlay(toolkit::Tree& tree, const toolkit::Layout& layout,
                                                 toolkit::Vector t) override {
        return content_->overlay(tree.children[0], layout.child(0), t);
    }

protected:
    toolkit::Element<M> content_;
};

}  // namespace quorle::pallidor::modulation
