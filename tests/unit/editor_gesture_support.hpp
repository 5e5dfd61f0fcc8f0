// Shared pieces of the control tests: a platform that records what a hidden-cursor drag does
// with the pointer and takes the End of an edit whose widget state was dropped, and a compact
// form of gestures for comparing lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::pallidor::test_support {

struct CursorPlatform final : toolkit::Platform, gestures::DroppedEditSink {
    std::optional<toolkit::ScreenPoint> pointer = toolkit::ScreenPoint{400, 300};
    int hides = 0, shows = 0;
    std::vector<toolkit::ScreenPoint> warps;
    std::vector<bridge::params::ParamRef> dropped_ends;
    std::vector<toolkit::mouse::Interaction> shapes;

    void set_cursor(toolkit::mouse::Interaction s) override { shapes.push_back(s); }
    toolkit::ClipboardText read_clipboard() override { return {std::nullopt, "none"}; }
    std::string write_clipboard(const std::string&) override { return "none"; }
    void capture_pointer(bool) override {}
    void request_redraw() override {}
    std::optional<toolkit::ScreenPoint> cursor_screen_position() override { return pointer; }
    void hide_cursor() override { ++hides; }
    void show_cursor() override { ++shows; }
    void warp_cursor(toolkit::ScreenPoint p) override { warps.push_back(p); }
    void end_dropped_edit(bridge::params::ParamRef p) override { dropped_ends.push_back(p); }
};

// A gesture as kind letter (b, s, e, o for set-once), parameter and value.
struct G {
    char kind;
    const bridge::params::Param* param;
    float value = 0.0f;
    friend bool operator==(const G& a, const G& b) {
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

inline std::ostream& operator<<(std::ostream& os, const G& g) {
    return os << g.kind << "(" << g.param << ", " << g.value << ")";
}

}  // namespace quorle::pallidor::test_support
