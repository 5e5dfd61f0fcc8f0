#pragma once
// What wrappers around one content element share: the content is child 0 of the widget tree,
// and every call a wrapper does not handle itself goes on to it unchanged, with the layout
// child_layout() gives it. By default the content's node is the wrapper's only child node (the
// tree and the layout walk alike; tests find controls that way); a wrapper that lays out the
// content as its own node, or moves it, overrides layout() and child_layout() together.
// With a state type S the wrapper's tag and state are S's; without, it is stateless.
// GUI thread.
#include <type_traits>
#include <vector>

#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

template <class M, class S = void>
class SingleChild : public Widget<M> {
public:
    template <IntoElement<M> C>
    explicit SingleChild(C&& content) : content_(std::forward<C>(content)) {}

    Sizing size() const override { return content_->size(); }
    Sizing size_hint() const override { return content_->size_hint(); }
    Node layout(Tree& tree, const Limits& l) override {
        Node content = content_->layout(tree.children[0], l);
        const Size size = content.size();
        std::vector<Node> kids;
        kids.push_back(std::move(content));
        return Node(size, std::move(kids));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& s, const Layout& layout, Cursor c,
              const Rect& v) const override {
        content_->draw(tree.children[0], r, s, child_layout(tree, layout), c, v);
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle& s, const Layout& layout, Cursor c,
                const Rect& v) const override {
        d.child(0, content_.widget(), tree.children[0], s, child_layout(tree, layout), c, v);  // nothing of its own
    }
    Tag tag() const override {
        if constexpr (std::is_void_v<S>)
            return Tag::stateless();
        else
            return Tag::of<S>();
    }
    State state() const override {
        if constexpr (std::is_void_v<S>)
            return {};
        else
            return State::make<S>();
    }
    std::vector<Tree> children() const override { return children_trees<M>({&content_, 1}); }
    void diff(Tree& tree) const override { diff_children<M>(tree, {&content_, 1}); }
    void operate(Tree& tree, const Layout& layout, Operation& op) override {
        content_->operate(tree.children[0], child_layout(tree, layout), op);
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        content_->update(tree.children[0], e, child_layout(tree, layout), cursor, shell, viewport);
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                         const Rect& viewport) const override {
        return content_->mouse_interaction(tree.children[0], child_layout(tree, layout), cursor, viewport);
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        return content_->overlay(tree.children[0], child_layout(tree, layout), translation);
    }

protected:
    // Where the content sits, given the wrapper's layout and tree node.
    virtual Layout child_layout(const Tree&, const Layout& layout) const { return layout.child(0); }

    Element<M> content_;
};

}  // namespace quorle::toolkit
