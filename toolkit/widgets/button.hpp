/*
 * Wraps one content widget in a styled box and turns a left click on it into a message. Press and
 * hover state lives in the widget tree, not in the button: update() changes it, and status()
 * derives from it the ButtonStatus that picks the style. Events reach the content first, and the
 * button acts only on those the content did not capture. draw() and damage() compute the same
 * style and must stay in step, so that the reported area matches what is painted.
 */
#pragma once
// A pressable box around content. Without an on_press message it is disabled. The message is
// published when the left button goes up over the button it went down on.
#include <functional>
#include <optional>

#include "toolkit/widgets/container.hpp"
#include "toolkit/widgets/single_child.hpp"

namespace quorle::toolkit {

enum class ButtonStatus { Active, Hovered, Pressed, Disabled };

// The text colour is passed down to the content through InheritedStyle; the remaining fields
// describe the button's own box. The default colour equals 0xE9EBEE.
struct ButtonStyle {
    std::optional<Background> background;
    Color text_color{0.9137255f, 0.92156863f, 0.93333334f, 1};
    Border border;
    Shadow shadow;
};

// A disabled button keeps the same background as an active one and differs only in its text
// colour.
inline ButtonStyle default_button_style(ButtonStatus s) {
    ButtonStyle st;
    const Color base = Color::hex(0x262A30);
    st.background = Background{s == ButtonStatus::Hovered   ? lerp(base, kWhite, 0.08f)
                               : s == ButtonStatus::Pressed ? Color::hex(0x1B1E22)
                                                            : base};
    st.border.radius = 4;
    if (s == ButtonStatus::Disabled) st.text_color = Color::hex(0x5A6068);
    return st;
}

template <class M>
class Button final : public SingleChild<M> {
    using SingleChild<M>::content_;

public:
    using StyleFn = std::function<ButtonStyle(ButtonStatus)>;
    // hovered serves only to notice a change and request a redraw; status() asks the cursor
    // itself.
    struct ButtonState {
        bool pressed = false;
        bool hovered = false;
    };

    template <IntoElement<M> C>
    explicit Button(C&& content) : SingleChild<M>(std::forward<C>(content)) {}

    // The setters work on temporaries and return a reference to the same button, so a chain must
    // end by moving the result into an object within the same expression.
    Button&& on_press(M m) && {
        on_press_ = std::move(m);
        return std::move(*this);
    }
    // Passing nullopt disables the button, so a view can decide this without breaking the chain.
    Button&& on_press_maybe(std::optional<M> m) && {
        on_press_ = std::move(m);
        return std::move(*this);
    }
    Button&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    Button&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    Button&& height(Length h) && {
        height_ = h;
        return std::move(*this);
    }
    // Called on each draw and each damage pass, so it must not be empty and should give the same
    // style for the same status.
    Button&& style(StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }

    Sizing size() const override {
        const Sizing hint = content_->size_hint();
        return {width_.fluid(hint.width), height_.fluid(hint.height)};
    }
    Sizing size_hint() const override { return size(); }
    Node layout(Tree& tree, const Limits& limits) override {
        const Sizing s = size();
        // The content is laid out against the tree's first child, the same slot used for drawing
        // and events.
        return padded_layout(limits, s.width, s.height, kInfinity, kInfinity, padding_, Alignment::Start,
                             Alignment::Start, [&](const Limits& l) { return content_->layout(tree.children[0], l); });
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& inherited, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        const ButtonStyle st = style_(status(tree.state_as<ButtonState>(), layout, cursor));
        draw_box(r, layout.bounds(), st.background, st.border, st.shadow);
        InheritedStyle s = inherited;
        s.text_color = st.text_color;
        content_->draw(tree.children[0], r, s, layout.child(0), cursor, viewport);
    }
    // Mirrors draw() step by step, including the text colour given to the content. A change to one
    // needs the same change in the other.
    void damage(const Tree& tree, Damage& d, const InheritedStyle& inherited, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        const ButtonStyle st = style_(status(tree.state_as<ButtonState>(), layout, cursor));
        report_box(d, layout.bounds(), st.background, st.border, st.shadow, viewport);
        InheritedStyle s = inherited;
        s.text_color = st.text_color;
        d.child(0, content_.widget(), tree.children[0], s, layout.child(0), cursor, viewport);
    }
    Tag tag() const override { return Tag::of<ButtonState>(); }
    State state() const override { return State::make<ButtonState>(); }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        // The content goes first so that an interactive widget inside can take a click; once it
        // captures the event, the button leaves its own state alone.
        content_->update(tree.children[0], e, layout.child(0), cursor, shell, viewport);
        if (shell.is_event_captured()) return;
        auto& st = tree.state_as<ButtonState>();
        const bool over = cursor.is_over(layout.bounds());
        if (st.hovered != over) {
            st.hovered = over;
            shell.request_redraw();
        }
        // Clearing pressed here means that a button disabled in the middle of a press does not
        // publish if it is enabled again before the release.
        if (!on_press_) {
            st.pressed = false;
            return;
        }
        if (auto* p = std::get_if<mouse::ButtonPressed>(&e); p && p->button == mouse::Button::Left && over) {
            st.pressed = true;
            shell.capture_event();
            // A release matters only if the press began on this button. Letting go elsewhere
            // cancels: the state is reset and the event captured, but no message is published.
            shell.request_redraw();
        } else if (auto* r = std::get_if<mouse::ButtonReleased>(&e);
                   r && r->button == mouse::Button::Left && st.pressed) {
            st.pressed = false;
            if (over) shell.publish(*on_press_);
            shell.capture_event();
            shell.request_redraw();
        }
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor cursor,
                                         const Rect& viewport) const override {
        // The content's cursor shape takes precedence; the pointer appears only over an enabled
        // button.
        auto inner = content_->mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
        if (inner != mouse::Interaction::None) return inner;
        return on_press_ && cursor.is_over(layout.bounds()) ? mouse::Interaction::Pointer : mouse::Interaction::None;
    }

private:
    ButtonStatus status(const ButtonState& st, const Layout& layout, Cursor cursor) const {
        if (!on_press_) return ButtonStatus::Disabled;
        // Checked before the cursor, so a held button keeps its pressed look even when the cursor
        // is dragged off it.
        if (st.pressed) return ButtonStatus::Pressed;
        return cursor.is_over(layout.bounds()) ? ButtonStatus::Hovered : ButtonStatus::Active;
    }

    std::optional<M> on_press_;
    Padding padding_{5, 10};
    Length width_ = Length::shrink(), height_ = Length::shrink();
    StyleFn style_ = default_button_style;
};

// M cannot be deduced from the content and has to be named, as in button<Message>(content).
template <class M, IntoElement<M> C>
Button<M> button(C&& content) {
    return Button<M>(std::forward<C>(content));
}

}  // namespace quorle::toolkit
