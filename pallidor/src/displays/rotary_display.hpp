// The rotary speaker seen from above: horn and drum rotors turning about one centre, with live
// pointers when the rotor phases are known, and the two listeners placed symmetrically at the
// Distance from the centre and half the Spread above and below the axis. Given the Distance and
// Spread parameters, the listeners are handles that drag both values at once (the two stay
// mirror images); without them (the Organ page) the display is a picture only and ignores input.
//
// GUI thread. The rotor phases come from the audio side's display channel, read through its
// atomic cells as the display draws and reports its damage: a turning rotor repaints the view
// without the editor rebuilding anything.
#pragma once

#include <array>
#include <optional>

#include "bridge/params/param.hpp"
#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "pallidor/src/displays/curve_cache.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/display_widget.hpp"
#include "pallidor/src/displays/handle_drag.hpp"
#include "pallidor/src/displays/layer_cache.hpp"
#include "pallidor/src/displays/param_handles.hpp"
#include "toolkit/core/length.hpp"
#include "toolkit/render/renderer.hpp"

namespace quorle::pallidor::displays {

// The rotor centre (pixels), the scale (pixels per metre) and the view's half-height (metres).
struct RotaryFrame {
    float ox = 0, oy = 0, k = 1, ey = 0;
};

struct RotaryDisplayState {
    HandleDragState drag;  // handle 0 the lower listener, 1 the upper
    HandleEdits edits;     // Distance, Spread
    // Held from a press on a handle to its release, so the view does not rescale under the
    // pointer while Distance and Spread change.
    std::optional<RotaryFrame> frozen;
    // The still layer (backdrop, cabinet rule, rotor circles, sight lines, listeners) and what
    // it was drawn for.
    mutable CurveCache cache;
    mutable LayerCache layer;
};

struct RotaryListenerParams {
    bridge::params::FloatParam* distance = nullptr;  // metres
    bridge::params::FloatParam* spread = nullptr;    // degrees
};

struct RotaryDisplay {
    using State = RotaryDisplayState;

    std::optional<RotaryListenerParams> params;  // absent: a picture only
    Color colour = ACCENT;
    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    float distance = 1.0f;                       // metres
    float spread = 90.0f;                        // degrees
    std::optional<std::array<float, 2>> rotors;  // horn and drum phase, turns
    // When set, the phases are read from here at each draw instead (`rotors` is then unused).
    const kestrune::osc_buffer::DataChannel* rotor_channel = nullptr;
};

inline constexpr std::size_t kRotaryChannelHorn = 0;
inline constexpr std::size_t kRotaryChannelDrum = 1;

// The horn and drum phases of the rotary display channel, when it holds at least two values.
std::optional<std::array<float, 2>> rotary_rotor_phases(const kestrune::osc_buffer::DataChannel* channel);

// The phases a display shows now: its channel's, or the ones it was given.
std::optional<std::array<float, 2>> shown_rotors(const RotaryDisplay& d);

// The largest view that shows the rotors and both listeners, centred in the bounds' inset area.
RotaryFrame rotary_frame(const Rect& bounds, float distance, float spread);
// The listeners in pixels: [0] below the axis, [1] above it.
std::array<Point, 2> rotary_listeners(const RotaryFrame& frame, float distance, float spread);
// Distance (metres) and spread (degrees, 0..180) of a pointer position in a frame.
struct RotaryListenerPlace {
    float distance, spread;
};
RotaryListenerPlace rotary_listener_at(const RotaryFrame& frame, Point pointer);

void display_draw(const RotaryDisplay& d, const RotaryDisplayState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
void display_update(const RotaryDisplay& d, RotaryDisplayState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell);
toolkit::mouse::Interaction display_interaction(const RotaryDisplay& d, const RotaryDisplayState& s);
// Everything the still picture depends on besides its bounds. The pointers are the moving
// part (a square around the rotors): a turning rotor repaints only that square.
std::uint64_t display_look_key(const RotaryDisplay& d, const RotaryDisplayState& s);
std::optional<MovingPart> display_moving_part(const RotaryDisplay& d, const RotaryDisplayState& s, const Rect& bounds);

inline toolkit::Element<ParamGesture> rotary_display_element(RotaryDisplay d) { return display_element(std::move(d)); }

}  // namespace quorle::pallidor::displays
