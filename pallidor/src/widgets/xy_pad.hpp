// The XY pad: a surface that drives two float parameters at once (x to the right, y upwards),
// and, with a wheel parameter, a third one with the wheel. It draws a grid, the crosshair to
// the point, the handle, the axis range texts, a readout of both values while the pointer is
// over it, and, when the point shown (the live modulated position) differs from the
// parameters' own values, a line from their point to the shown one.
//
// A press starts a drag (Shift: the point does not jump and moves at a tenth of the speed), a
// double click resets both parameters. The drag ends with both End gestures at any left
// release, also one outside the window or the release the window synthesises when it loses
// the pointer; a state dropped mid-drag ends both edits through the dropped-edit sink. GUI
// thread.
#pragma once

#include <optional>
#include <string>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/display_widget.hpp"
#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "toolkit/core/event.hpp"
#include "toolkit/core/length.hpp"

namespace quorle::pallidor::widgets {

inline constexpr float kXyPadInset = 16.0f;      // px between the bounds and the plot area
inline constexpr float kXyPadFineFactor = 0.1f;  // Shift drag
inline constexpr float kXyPadWheelStep = 0.03f;  // per wheel line
inline constexpr float kXyPadWheelPixelsPerLine = 40.0f;

struct XyPadState {
    std::optional<toolkit::mouse::Click> last_click;
    toolkit::keyboard::Modifiers modifiers;
    bool dragging = false;
    toolkit::Point last;
    float drag_x = 0, drag_y = 0;
    bool hovered = false;
    gestures::OpenEdit x_edit, y_edit;
};

struct XyPad {
    using State = XyPadState;

    std::optional<float> x_shown, y_shown;
    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    gestures::FloatParam* x_param = nullptr;
    gestures::FloatParam* y_param = nullptr;
    std::string x_label, y_label;
    gestures::FloatParam* wheel_param = nullptr;
    toolkit::Color colour = displays::ACCENT;
    // Another drag owns the pointer (a modulation source dragged across the page): the pad is
    // not hovered, so it shows no ring or readout and takes no press.
    bool pointer_taken = false;
};

// The plot area: the bounds inset by 16 px, at least 1 x 1.
toolkit::Rect xy_pad_plot(const toolkit::Rect& bounds);
// A cursor position as normalized (x, y) in the plot, clamped to 0..1, y up.
toolkit::Point xy_pad_map(const toolkit::Rect& bounds, toolkit::Point cursor);
// The readout box's top-left corner for the point P and the box width.
toolkit::Point xy_pad_readout_origin(const toolkit::Rect& bounds, toolkit::Point p, float box_width);

void display_draw(const XyPad& d, const XyPadState& s, toolkit::Renderer& r, const toolkit::Rect& bounds,
                  const toolkit::Rect& clip);
void display_update(const XyPad& d, XyPadState& s, const toolkit::Event& event, const toolkit::Rect& bounds,
                    toolkit::Cursor cursor, displays::GestureShell& shell);
toolkit::mouse::Interaction display_interaction(const XyPad& d, const XyPadState& s);
std::uint64_t display_look_key(const XyPad& d, const XyPadState& s);
// While the pad is not in use its point is drawn apart from the still pad: a moved value
// repaints the point's old and new places only.
std::optional<displays::MovingParts> display_moving_parts(const XyPad& d, const XyPadState& s,
                                                          const toolkit::Rect& bounds);

inline toolkit::Element<gestures::ParamGesture> xy_pad_element(XyPad pad) {
    return displays::display_element(std::move(pad));
}

}  // namespace quorle::pallidor::widgets
