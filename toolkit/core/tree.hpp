#pragma once
// The retained widget tree: one node per widget with its tag, its state and its children's
// nodes. Views are rebuilt after every update; the tree is diffed against the new widgets by
// position and tag, so a widget keeps its state while the same kind of widget stays at the same
// place. A state that is replaced or dropped is destroyed right there, on the GUI thread.
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/core/operation.hpp"

namespace quorle::toolkit {

// Identifies the kind of a widget's state; widgets without state share the empty tag.
class Tag {
public:
    template <class T>
    static Tag of() {
        return Tag(&key<T>);
    }
    static Tag stateless() { return Tag(nullptr); }
    friend bool operator==(Tag, Tag) = default;

private:
    template <class T>
    static inline const char key = 0;
    explicit Tag(const void* id) : id_(id) {}
    const void* id_;
};

// A widget's state, of any type, owned by its tree node.
class State {
public:
    State() = default;
    template <class T, class... Args>
    static State make(Args&&... args) {
        State s;
        s.box_ = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        return s;
    }
    bool empty() const { return !box_; }
    // The state as a focus target, when its type is one (text inputs); else null.
    const Focusable* focusable() const { return box_ ? box_->focusable() : nullptr; }
    // The tag guarantees the type: a widget only reads the state it created.
    template <class T>
    T& get() {
        return static_cast<Holder<T>&>(*box_).value;
    }
    template <class T>
    const T& get() const {
        return static_cast<const Holder<T>&>(*box_).value;
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual const Focusable* focusable() const = 0;
    };
    template <class T>
    struct Holder final : Base {
        template <class... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
        const Focusable* focusable() const override {
            if constexpr (std::is_base_of_v<Focusable, T>)
                return &value;
            else
                return nullptr;
        }
        T value;
    };
    std::unique_ptr<Base> box_;
};

struct Tree {
    Tag tag = Tag::stateless();
    State state;
    std::vector<Tree> children;

    template <class T>
    T& state_as() {
        return state.get<T>();
    }
    template <class T>
    const T& state_as() const {
        return state.get<T>();
    }
};

// Whether the node or one below it holds the keyboard focus.
inline bool holds_focus(const Tree& tree) {
    if (const Focusable* f = tree.state.focusable(); f && f->is_focused()) return true;
    for (const Tree& child : tree.children)
        if (holds_focus(child)) return true;
    return false;
}

}  // namespace quorle::toolkit
