// The on-screen piano keyboard along the bottom of the editor: pressing a key plays its note,
// sliding across keys while the button is down plays a glissando, and keys the instrument
// reports as held are lit. The key layout (`KeyboardGeometry`, `key_at`, `key_span`) is pure
// arithmetic on the widget's bounds; the split strip lays its notes out the same way.
//
// A note this widget starts always gets its release: on the button's release (a lost pointer
// capture arrives as one), on sliding to another key or off the keys, when the pointer leaves
// the window, and when the widget's state is dropped with a key down (the window closes, the
// keyboard leaves the tree) through `release_on_drop`, since no message can be published then.
//
// GUI thread only. `held` is a copy taken before the view is built.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::widgets {

using toolkit::Color;

// A coloured band over a note range, drawn over the keys.
struct KeyZone {
    Color colour;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::string label;
};

using NoteRange = std::pair<std::uint8_t, std::uint8_t>;

// What the keyboard shows; the widget adds the callbacks.
struct KeyboardLook {
    std::vector<std::pair<std::uint8_t, char>> labels;  // a character drawn on a key
    std::vector<KeyZone> zones;
    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fixed(48);
    std::array<bool, 128> held{};
    Color accent = displays::ACCENT;
    std::optional<NoteRange> range;  // lowest, highest; absent: derived from the width
    bool inverted = false;
};

template <class M>
struct Keyboard : KeyboardLook {
    std::function<M(std::uint8_t)> on_press;
    std::function<M(std::uint8_t)> on_release;
    // Ends a note directly when the state is dropped with that key down.
    std::function<void(std::uint8_t)> release_on_drop;
};

// The layout of the keys in some bounds. lo > hi means no keys.
struct KeyboardGeometry {
    float x0 = 0, y0 = 0, width = 0, height = 0;
    float ww = 0;  // white key width
    float bw = 0;  // black key width
    float bh = 0;  // black key height
    int lo = 0, hi = -1;

    // The left edge of note n (a black key sits centred on its white neighbours' boundary).
    float left(int n) const;
};

bool is_black_key(int note);
// C4 for note 60.
std::string note_name(int note);

KeyboardGeometry keyboard_geometry(const toolkit::Rect& bounds, std::optional<NoteRange> range);
// The note under a point, black keys first in their upper part.
std::optional<std::uint8_t> key_at(const KeyboardGeometry& g, toolkit::Point p);
// The horizontal extent (left, right) of the keys a..b, ends moved off black keys.
std::optional<std::pair<float, float>> key_span(const KeyboardGeometry& g, int a, int b);

// The widget state the toolkit keeps between rebuilds.
class KeyboardState {
public:
    KeyboardState() = default;
    KeyboardState(const KeyboardState&) = delete;
    KeyboardState& operator=(const KeyboardState&) = delete;
    ~KeyboardState() {
        if (pressed && release_on_drop) release_on_drop(pressed_note);
    }

    bool pressed = false;
    std::uint8_t pressed_note = 0;
    bool hovered = false;
    std::uint8_t hovered_note = 0;
    std::function<void(std::uint8_t)> release_on_drop;  // taken from the widget at the press
};

// Draws the keys, zones and labels; `state` gives the pressed and hovered keys.
void keyboard_draw(const KeyboardLook& look, const KeyboardState& state, toolkit::Renderer& r,
                   const toolkit::Rect& bounds);

// A key of everything keyboard_draw's picture depends on (not the bounds), for damage reports.
std::uint64_t keyboard_look_key(const KeyboardLook& look, const KeyboardState& state);
// Handles one event; publishes press and release messages through `shell`.
template <class M>
void keyboard_update(const Keyboard<M>& kb, KeyboardState& st, const toolkit::Event& event, const toolkit::Rect& bounds,
                     toolkit::Cursor cursor, toolkit::Shell<M>& shell) {
    namespace mouse = toolkit::mouse;
    const KeyboardGeometry g = keyboard_geometry(bounds, kb.range);
    auto release = [&] {
        st.pressed = false;
        if (kb.on_release) shell.publish(kb.on_release(st.pressed_note));
        shell.request_redraw();
    };
    auto press = [&](std::uint8_t note) {
        st.pressed = true;
        st.pressed_note = note;
        st.release_on_drop = kb.release_on_drop;
        if (kb.on_press) shell.publish(kb.on_press(note));
        shell.request_redraw();
    };
    auto hover = [&](std::optional<std::uint8_t> key) {
        if (key.has_value() == st.hovered && (!key || *key == st.hovered_note)) return;
        st.hovered = key.has_value();
        st.hovered_note = key.value_or(0);
        shell.request_redraw();
    };

    if (std::holds_alternative<mouse::CursorMoved>(event)) {
        // Without a position (an overlay covers the keys) a move says nothing about the keys.
        if (!cursor.available) return hover(std::nullopt);
        const std::optional<std::uint8_t> key = key_at(g, cursor.position);
        if (st.pressed && (!key || *key != st.pressed_note)) {
            release();
            if (key) press(*key);
        }
        hover(key);
    } else if (std::holds_alternative<mouse::CursorLeft>(event)) {
        // Without a pointer grab the release may happen where we never see it.
        if (st.pressed) release();
        hover(std::nullopt);
    } else if (const auto* p = std::get_if<mouse::ButtonPressed>(&event)) {
        if (p->button != mouse::Button::Left || !cursor.available) return;
        const std::optional<std::uint8_t> key = key_at(g, cursor.position);
        if (!key) return;
        if (st.pressed) release();  // a release we never saw
        press(*key);
        shell.capture_event();
    } else if (const auto* r = std::get_if<mouse::ButtonReleased>(&event)) {
        if (r->button != mouse::Button::Left || !st.pressed) return;
        release();
        shell.capture_event();
    }
}

template <class M>
class KeyboardWidget final : public toolkit::Widget<M> {
public:
    explicit KeyboardWidget(Keyboard<M> kb) : kb_(std::move(kb)) {}

    toolkit::Sizing size() const override { return {kb_.width, kb_.height}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Limits& limits) override {
        return toolkit::Node(limits.resolve(kb_.width, kb_.height, {}));
    }
    void draw(const toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::InheritedStyle&,
              const toolkit::Layout& layout, toolkit::Cursor, const toolkit::Rect&) const override {
        keyboard_draw(kb_, tree.state_as<KeyboardState>(), r, layout.bounds());
    }
    void damage(const toolkit::Tree& tree, toolkit::Damage& d, const toolkit::InheritedStyle&,
                const toolkit::Layout& layout, toolkit::Cursor, const toolkit::Rect& viewport) const override {
        toolkit::Hasher key;
        key.add(keyboard_look_key(kb_, tree.state_as<KeyboardState>()));
        report_control(d, layout.bounds(), viewport, key);
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<KeyboardState>(); }
    toolkit::State state() const override { return toolkit::State::make<KeyboardState>(); }
    void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Layout& layout, toolkit::Cursor cursor,
                toolkit::Shell<M>& shell, const toolkit::Rect&) override {
        keyboard_update(kb_, tree.state_as<KeyboardState>(), event, layout.bounds(), cursor, shell);
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree&, const toolkit::Layout& layout,
                                                  toolkit::Cursor cursor, const toolkit::Rect&) const override {
        if (!cursor.available) return toolkit::mouse::Interaction::None;
        return key_at(keyboard_geometry(layout.bounds(), kb_.range), cursor.position)
                   ? toolkit::mouse::Interaction::Pointer
                   : toolkit::mouse::Interaction::None;
    }

private:
    Keyboard<M> kb_;
};

template <class M>
toolkit::Element<M> keyboard_element(Keyboard<M> kb) {
    return toolkit::Element<M>(std::make_unique<KeyboardWidget<M>>(std::move(kb)));
}

}  // namespace quorle::pallidor::widgets
