/*
 * Lets a pair of lengths stand wherever an element is wanted: the widget it converts to claims
 * room in layout, draws nothing and reports no damage.
 */
#pragma once
// Empty space: a horizontal spacer (fill width by default) or a vertical one.
#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

struct Space {
    Length width = Length::shrink(), height = Length::shrink();
    template <class M>
    operator Element<M>() const;
};

inline Space horizontal_space(Length width = Length::fill()) { return {width, Length::shrink()}; }
inline Space vertical_space(Length height = Length::fill()) { return {Length::shrink(), height}; }

template <class M>
class SpaceWidget final : public Widget<M> {
public:
    explicit SpaceWidget(Space s) : s_(s) {}
    Sizing size() const override { return {s_.width, s_.height}; }
    Node layout(Tree&, const Limits& l) override { return Node(l.resolve(s_.width, s_.height, {})); }
    void draw(const Tree&, Renderer&, const InheritedStyle&, const Layout&, Cursor, const Rect&) const override {}
    void damage(const Tree&, Damage&, const InheritedStyle&, const Layout&, Cursor, const Rect&) const override {}

private:
    Space s_;
};

// M is known only where the conversion happens, so Space itself needs no message type. The widget
// gets a copy, which lets one Space be converted several times.
template <class M>
Space::operator Element<M>() const {
    return Element<M>(std::make_unique<SpaceWidget<M>>(*this));
}

}  // namespace quorle::toolkit
