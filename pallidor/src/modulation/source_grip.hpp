// The press area of a source chip: a left press on it starts the source's drag and hands over
// where the pointer was (window coordinates), so that the drag can tell a click from a move
// without following the pointer while no drag runs. Also reports the pointer entering and
// leaving the chip. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/widgets/single_child.hpp"

namespace quorle::pallidor::modulation {

struct SourceGripState {
    bool hovered = false;
};

template <class M>
class SourceGrip final : public toolkit::SingleChild<M, SourceGripState> {
    using toolkit::SingleChild<M, SourceGripState>::content_;

public:
    using GripState = SourceGripState;
    using PressFn = std::function<std::vector<M>(toolkit::Point)>;

    SourceGrip(toolkit::Element<M> content, PressFn on_press, M enter, M exit)
        : toolkit::SingleChild<M, SourceGripState>(std::move(content)),
          on_press_(std::move(on_press)),
          enter_(std::move(enter)),
          exit_(std::move(exit)) {}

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
        return cursor.is_over(layout.bounds()) ? toolkit::mouse::Interaction::Pointer
                                               : toolkit::mouse::Interaction::None;
    }

private:
    PressFn on_press_;
    M enter_, exit_;
};

}  // namespace quorle::pallidor::modulation
