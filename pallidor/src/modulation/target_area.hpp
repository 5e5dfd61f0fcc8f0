// The drop target around a decorated knob: it reports the pointer entering and leaving (the
// modulation drag's hovered destination) and, while a source is selected, turns a click on the
// knob into one message. A click is a press and release during which the knob itself sent
// nothing (a drag past its threshold sends the assignment and the amount edit); when the knob
// cannot take the source (no slot free for it), the press itself is the click and the knob
// never sees it. GUI thread.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/widgets/single_child.hpp"

namespace quorle::pallidor::modulation {

enum class ClickMode : std::uint8_t {
    None,       // no source selected: only hover is reported
    OnRelease,  // the knob's assign mode decides between click and drag
    OnPress,    // the knob has nothing to assign: the press is the click
};

struct TargetAreaState {
    bool hovered = false;
    bool pending_click = false;
};

template <class M>
class TargetArea final : public toolkit::SingleChild<M, TargetAreaState> {
    using toolkit::SingleChild<M, TargetAreaState>::content_;

public:
    using AreaState = TargetAreaState;

    TargetArea(toolkit::Element<M> content, M enter, M exit, std::optional<M> click, ClickMode mode)
        : toolkit::SingleChild<M, TargetAreaState>(std::move(content)),
          enter_(std::move(enter)),
          exit_(std::move(exit)),
          click_(std::move(click)),
          mode_(click_ ? mode : ClickMode::None) {}

    void update(toolkit::Tree& tree, const toolkit::Event& e, const toolkit::Layout& layout, toolkit::Cursor cursor,
                toolkit::Shell<M>& shell, const toolkit::Rect& viewport) override {
        namespace mouse = toolkit::mouse;
        auto& st = tree.state_as<AreaState>();
        const bool over = cursor.is_over(layout.bounds());
        const auto* press = std::get_if<mouse::ButtonPressed>(&e);
        const auto* release = std::get_if<mouse::ButtonReleased>(&e);
        const bool left_press = press && press->button == mouse::Button::Left;
        const bool left_release = release && release->button == mouse::Button::Left;

        if (mode_ == ClickMode::OnPress && left_press && over && !shell.is_event_captured()) {
            shell.publish(*click_);
            shell.capture_event();
            return;
        }
        std::vector<M> local;
        toolkit::Shell<M> inner(local, shell.platform());
        inner.set_captured(shell.is_event_captured());
        content_->update(tree.children[0], e, layout.child(0), cursor, inner, viewport);
        const bool content_spoke = !local.empty();
        for (auto& m : local) shell.publish(std::move(m));
        const bool was_captured = shell.is_event_captured();
        shell.merge_flags(inner);

        if (mode_ == ClickMode::OnRelease) {
            if (left_press && over && !was_captured)
                st.pending_click = !content_spoke;
            else if (content_spoke)
                st.pending_click = false;
            if (left_release) {
                if (st.pending_click && !content_spoke) shell.publish(*click_);
                st.pending_click = false;
            }
        }
        if (shell.is_event_captured() && !std::holds_alternative<mouse::CursorLeft>(e)) return;
        if (over != st.hovered) {
            st.hovered = over;
            shell.publish(over ? enter_ : exit_);
        }
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Layout& layout,
                                                  toolkit::Cursor cursor, const toolkit::Rect& v) const override {
        if (mode_ == ClickMode::OnPress && cursor.is_over(layout.bounds())) return toolkit::mouse::Interaction::Pointer;
        return content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
    }

private:
    M enter_, exit_;
    std::optional<M> click_;
    ClickMode mode_;
};

}  // namespace quorle::pallidor::modulation
