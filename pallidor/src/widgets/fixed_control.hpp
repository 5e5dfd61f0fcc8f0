// What the fixed-size controls (knob, toggle button, tab switch) share: a node of their own
// size wherever they are placed, and one state of their kind. Also the two colours of the
// raised control faces.
#pragma once

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::widgets {

inline constexpr toolkit::Color kFaceTop = displays::RAISED_TOP;
inline constexpr toolkit::Color kFaceBottom = displays::RAISED_BOTTOM;

template <class S>
class FixedControl : public toolkit::Widget<gestures::ParamGesture> {
public:
    toolkit::Sizing size() const override {
        const toolkit::Size s = fixed_size();
        return {toolkit::Length::fixed(s.width), toolkit::Length::fixed(s.height)};
    }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Limits&) override { return toolkit::Node(fixed_size()); }
    toolkit::Tag tag() const override { return toolkit::Tag::of<S>(); }
    toolkit::State state() const override { return toolkit::State::make<S>(); }

protected:
    virtual toolkit::Size fixed_size() const = 0;
};

}  // namespace quorle::pallidor::widgets
