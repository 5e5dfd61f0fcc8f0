// The widget every effect display becomes: a leaf that takes the record's two lengths, keeps
// the display's own state type in the tree (its tag, so one display never takes over another's
// state), draws with it and hands pointer events to the display. Display elements publish
// parameter gestures; the page maps them into its own message.
//
// A display record D names its widget state `D::State` and provides, found by argument lookup:
//   void display_draw(const D&, const D::State&, Renderer&, const Rect& bounds, const Rect& clip);
//   void display_update(const D&, D::State&, const Event&, const Rect& bounds, Cursor,
//                       Shell<ParamGesture>&);
//   mouse::Interaction display_interaction(const D&, const D::State&);
// and, when its picture is a function of the record and the state alone (no clock, no audio),
//   std::uint64_t display_look_key(const D&, const D::State&);
// a key of everything its drawing depends on: the display is then repainted only when the key
// (or its bounds) change. Without one it repaints its bounds on every frame. A display that
// animates only at times answers std::optional<std::uint64_t>: no key while it animates (it is
// then reported as animated, so the editor keeps drawing frames), a key while it stands still.
// A display that shows an interim picture its next frame refines may also provide
//   bool display_settling(const D&, const D::State&);
// true keeps the window drawing frames while its key (which must tell the two pictures apart)
// stays in use.
// A display with a small part that moves often over a still picture may also provide
//   std::optional<MovingPart> display_moving_part(const D&, const D::State&, const Rect& bounds);
// the part's area and the key of its look, left out of display_look_key: a move then repaints
// only that area. One whose moving drawing is spread apart (a point with lines to two edges)
// may instead provide
//   std::optional<MovingParts> display_moving_parts(const D&, const D::State&, const Rect& bounds);
// several such parts (none: display_look_key then holds everything). An animated display whose motion stays inside a part of its bounds provides
//   MovingPart display_animated_part(const D&, const D::State&, const Rect& bounds);
// the area everything that moves with the clock draws in (its bounds when that cannot be told)
// and a key of the rest of its picture: while it animates only that area is repainted on each
// frame, the rest when the key changes.
// Caches a draw fills in are `mutable` members of the state: drawing changes nothing else.
//
// GUI thread.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "pallidor/src/gestures/param_gesture.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::displays {

using gestures::ParamGesture;
using GestureShell = toolkit::Shell<ParamGesture>;

// The animated displays' state: the instant it was created; they animate from the seconds
// since then. A display whose effect is off stands still at the instant it stopped and goes on
// from there when it runs again (mutable: drawing holds and releases it).
struct DisplayClock {
    using Clock = std::chrono::steady_clock;
    mutable Clock::time_point start = Clock::now();
    mutable std::optional<double> held_s;  // set while standing still: the seconds shown
    double elapsed_s(Clock::time_point now = Clock::now()) const {
        return std::chrono::duration<double>(now - start).count();
    }
    // The seconds to draw.
    double shown_s(bool running, Clock::time_point now = Clock::now()) const {
        if (!running) {
            if (!held_s) held_s = elapsed_s(now);
            return *held_s;
        }
        if (held_s) {
            start = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*held_s));
            held_s.reset();
        }
        return elapsed_s(now);
    }
};

// A display's moving part: where it draws (logical pixels) and a key of how it looks.
struct MovingPart {
    toolkit::Rect area;
    std::uint64_t key = 0;
};
inline constexpr std::size_t kMaxMovingParts = 6;
struct MovingParts {
    std::array<MovingPart, kMaxMovingParts> parts{};
    std::size_t count = 0;
    void add(const toolkit::Rect& area, std::uint64_t key) {
        if (count < parts.size()) parts[count++] = {area, key};
    }
};

template <class D>
class DisplayWidget final : public toolkit::Widget<ParamGesture> {
public:
    using State = typename D::State;
    explicit DisplayWidget(D display) : d_(std::move(display)) {}

    toolkit::Sizing size() const override { return {d_.width, d_.height}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Limits& limits) override {
        return toolkit::Node(limits.resolve(d_.width, d_.height, {}));
    }
    void draw(const toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::InheritedStyle&,
              const toolkit::Layout& layout, toolkit::Cursor, const toolkit::Rect& viewport) const override {
        display_draw(d_, tree.state_as<State>(), r, layout.bounds(), viewport);
    }
    void damage(const toolkit::Tree& tree, toolkit::Damage& d, const toolkit::InheritedStyle& style,
                const toolkit::Layout& layout, toolkit::Cursor cursor, const toolkit::Rect& viewport) const override {
        if constexpr (requires(const D& dd, const State& st) {
                          { display_look_key(dd, st) } -> std::same_as<std::optional<std::uint64_t>>;
                      }) {
            if (const std::optional<std::uint64_t> look = display_look_key(d_, tree.state_as<State>())) {
                toolkit::Hasher key;
                key.add(*look);
                widgets::report_control(d, layout.bounds(), viewport, key);
            } else if constexpr (requires(const D& dd, const State& st, const toolkit::Rect& b) {
                                     { display_animated_part(dd, st, b) } -> std::same_as<MovingPart>;
                                 }) {
                // The still picture as one keyed piece, and over it only the part that moves.
                const MovingPart part = display_animated_part(d_, tree.state_as<State>(), layout.bounds());
                toolkit::Hasher key;
                key.all(part.key, 2);
                widgets::report_control(d, layout.bounds(), viewport, key);
                d.animated(part.area.intersection(viewport));
            } else {
                d.animated(layout.bounds().expanded(toolkit::kCullMarginPx).intersection(viewport));
            }
        } else if constexpr (requires(const D& dd, const State& st) {
                                 { display_look_key(dd, st) } -> std::convertible_to<std::uint64_t>;
                             }) {
            toolkit::Hasher key;
            key.add(std::uint64_t(display_look_key(d_, tree.state_as<State>())));
            widgets::report_control(d, layout.bounds(), viewport, key);
            if constexpr (requires(const D& dd, const State& st, const toolkit::Rect& b) {
                              { display_moving_part(dd, st, b) } -> std::same_as<std::optional<MovingPart>>;
                          }) {
                if (const auto part = display_moving_part(d_, tree.state_as<State>(), layout.bounds())) {
                    toolkit::Hasher moving;
                    moving.all(part->key, 1);
                    widgets::report_control(d, part->area, viewport, moving);
                }
            }
            if constexpr (requires(const D& dd, const State& st, const toolkit::Rect& b) {
                              { display_moving_parts(dd, st, b) } -> std::same_as<std::optional<MovingParts>>;
                          }) {
                if (const auto moving = display_moving_parts(d_, tree.state_as<State>(), layout.bounds())) {
                    for (std::size_t i = 0; i < moving->count; ++i) {
                        toolkit::Hasher key;
                        key.all(moving->parts[i].key, 3, int(i));
                        widgets::report_control(d, moving->parts[i].area, viewport, key);
                    }
                }
            }
            if constexpr (requires(const D& dd, const State& st) {
                              { display_settling(dd, st) } -> std::convertible_to<bool>;
                          }) {
                if (display_settling(d_, tree.state_as<State>())) d.keep_drawing();
            }
        } else {
            toolkit::Widget<ParamGesture>::damage(tree, d, style, layout, cursor, viewport);
        }
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<State>(); }
    toolkit::State state() const override { return toolkit::State::make<State>(); }
    void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Layout& layout, toolkit::Cursor cursor,
                GestureShell& shell, const toolkit::Rect&) override {
        display_update(d_, tree.state_as<State>(), event, layout.bounds(), cursor, shell);
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Layout&, toolkit::Cursor,
                                                  const toolkit::Rect&) const override {
        return display_interaction(d_, tree.state_as<State>());
    }

    const D& display() const { return d_; }

private:
    D d_;
};

template <class D>
toolkit::Element<ParamGesture> display_element(D display) {
    return toolkit::Element<ParamGesture>(std::make_unique<DisplayWidget<D>>(std::move(display)));
}

}  // namespace quorle::pallidor::displays
