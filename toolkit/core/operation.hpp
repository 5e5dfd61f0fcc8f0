#pragma once
// Operations walk the widget tree (after a rebuild) to act on widgets by id, e.g. to focus a
// text input, or to ask them something (which keys they use).
#include <optional>
#include <string>

#include "toolkit/core/key_use.hpp"

namespace quorle::toolkit {

struct Id {
    std::string name;
    friend bool operator==(const Id&, const Id&) = default;
};

class Focusable {
public:
    virtual ~Focusable() = default;
    virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual void unfocus() = 0;
};

class Operation {
public:
    virtual ~Operation() = default;
    virtual void focusable(Focusable& target, const std::optional<Id>& id) {}
    // A widget that acts on keys in its present state says which.
    virtual void uses_keys(const KeyUse& keys) {}
};

// Focuses the widget with the id and unfocuses every other one.
class FocusOperation final : public Operation {
public:
    explicit FocusOperation(Id target) : target_(std::move(target)) {}
    void focusable(Focusable& f, const std::optional<Id>& id) override {
        if (id && *id == target_)
            f.focus();
        else
            f.unfocus();
    }

private:
    Id target_;
};

// Gathers the keys the widgets act on.
class KeyUseQuery final : public Operation {
public:
    void uses_keys(const KeyUse& keys) override { use_.add(keys); }
    const KeyUse& use() const { return use_; }

private:
    KeyUse use_;
};

}  // namespace quorle::toolkit
