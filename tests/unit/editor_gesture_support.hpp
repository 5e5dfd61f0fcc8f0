// Shared pieces of the control tests: a platform that records what a hidden-cursor drag does
// with the pointer and takes the End of an edit whose widget state was dropped, and a compact
// form of gestures for comparing lists.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::pallidor::test_support {

struct CursorPlatform final : toolkit::Platform, gestures::DroppedEditSink {
    // Tests set this to nullopt to model an unknown pointer position, where a drag that asks for
    // the lock runs free instead.
    std::optional<toolkit::ScreenPoint> pointer = toolkit::ScreenPoint{400, 300};
    int hides = 0, shows = 0;
    std::vector<toolkit::ScreenPoint> warps;
    std::vector<bridge::params::ParamRef> dropped_ends;
    std::vector<toolkit::mouse::Interaction> shapes;

    // Registers this object's own address, so an edit destroyed while open can deliver its End
    // with no shell at hand.
    CursorPlatform() { services().provide<gestures::DroppedEditSink>(this); }
    void set_cursor(toolkit::mouse::Interaction s) override { shapes.push_back(s); }
    toolkit::ClipboardText read_clipboard() override { return {std::nullopt, "none"}; }
    std::string write_clipboard(const std::string&) override { return "none"; }
    void capture_pointer(bool) override {}
    void request_redraw() override {}
    std::optional<toolkit::ScreenPoint> cursor_screen_position() override { return pointer; }
    void hide_cursor() override { ++hides; }
    void show_cursor() override { ++shows; }
    // Only records: pointer keeps its value and no event follows, so a test sends the movement a
    // real warp would cause.
    void warp_cursor(toolkit::ScreenPoint p) override { warps.push_back(p); }
    void end_dropped_edit(bridge::params::ParamRef p) override { dropped_ends.push_back(p); }
};

// A gesture as kind letter (b, s, e, o for set-once), parameter and value.
struct G {
    char kind;
    const bridge::params::Param* param;
    float value = 0.0f;
    friend bool operator==(const G& a, const G& b) {
        // Begin and End match whatever their value, so {'b', &bar} is enough in an expected list.
        // Set values must be exactly equal, and parameters match by address.
        return a.kind == b.kind && a.param == b.param && (a.kind == 'b' || a.kind == 'e' || a.value == b.value);
    }
};

inline std::vector<G> compact(const std::vector<gestures::ParamGesture>& list) {
    std::vector<G> out;
    for (const auto& g : list) {
        const char k = g.kind == gestures::GestureKind::Begin ? 'b'
                       : g.kind == gestures::GestureKind::Set ? 's'
                       : g.kind == gestures::GestureKind::End ? 'e'
                                                              : 'o';
        out.push_back({k, g.param.param, g.value});
    }
    return out;
}

// One control laid out at the window's origin, fed events the way the runtime feeds them.
struct ControlHarness {
    // Declared first and so destroyed last: an edit still open in the tree's state can report to
    // it while the harness is torn down.
    CursorPlatform platform;
    toolkit::Element<gestures::ParamGesture> view;
    toolkit::Tree tree;
    toolkit::Node node;
    toolkit::Size size;
    toolkit::Cursor cursor;
    std::vector<gestures::ParamGesture> out;
    bool redraw = false;
    bool captured = false;

    // The tree is built from view, not from v, which is already moved from; this relies on view
    // being declared before tree.
    ControlHarness(toolkit::Element<gestures::ParamGesture> v, toolkit::Size s)
        : view(std::move(v)), tree(toolkit::make_tree(view.widget())), size(s) {
        relayout();
    }
    void relayout() { node = view->layout(tree, toolkit::Limits{{}, size}); }
    // A new view of the same control (the page rebuilt), keeping its state.
    void rebuild(toolkit::Element<gestures::ParamGesture> next) {
        // The diff must come before the move, which takes the widget out of next.
        toolkit::diff_tree(tree, next.widget());
        view = std::move(next);
        relayout();
    }
    toolkit::Rect bounds() const { return toolkit::Layout(node).bounds(); }
    void send(const toolkit::Event& e) {
        // Updated before the control sees the event, and kept afterwards: a press carries no
        // position and lands where the last move left the cursor.
        if (auto* m = std::get_if<toolkit::mouse::CursorMoved>(&e)) cursor = toolkit::Cursor::at(m->position);
        if (std::holds_alternative<toolkit::mouse::CursorLeft>(e)) cursor = toolkit::Cursor::unavailable();
        // A fresh shell for each event, so redraw and captured describe the last event alone,
        // while out keeps growing.
        gestures::GestureShell shell(out, &platform);
        view->update(tree, e, toolkit::Layout(node), cursor, shell, {0, 0, size.width, size.height});
        redraw = shell.redraw_requested();
        captured = shell.is_event_captured();
    }
    void move(float x, float y) { send(toolkit::mouse::CursorMoved{{x, y}}); }
    void press() { send(toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}); }
    void release() { send(toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}); }
    void modifiers(std::uint8_t bits) { send(toolkit::keyboard::ModifiersChanged{{bits}}); }
    void wheel_lines(float y) { send(toolkit::mouse::WheelScrolled{{toolkit::mouse::ScrollDelta::Unit::Lines, 0, y}}); }
    toolkit::mouse::Interaction interaction() const {
        return view->mouse_interaction(tree, toolkit::Layout(node), cursor, {0, 0, size.width, size.height});
    }
    std::vector<G> take() {
        auto g = compact(out);
        out.clear();
        return g;
    }
    // The host takes every Set so far.
    void apply() {
        // Leaves out as it is, so a second call writes the same values again, and a call after
        // take finds nothing to write.
        for (const auto& g : out)
            if ((g.kind == gestures::GestureKind::Set || g.kind == gestures::GestureKind::SetOnce) && g.param.param)
                g.param.param->set_normalized(g.value);
    }
};

// Lets a failed comparison print readable gestures; the parameter shows as an address, and the
// value appears even where equality ignores it.
inline std::ostream& operator<<(std::ostream& os, const G& g) {
    return os << g.kind << "(" << g.param << ", " << g.value << ")";
}

}  // namespace quorle::pallidor::test_support
