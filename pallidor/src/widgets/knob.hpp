// The knob: the rotary control of the editor. It edits one float parameter or, for the synced
// rate's tempo division, one enumeration parameter. Drag vertically with the cursor hidden
// (300 px for the whole range, 1500 px with Shift), turn the wheel, or reset with a double
// click or Ctrl-click. With modulation fields filled (by the modulation overlay) a ring around
// the dial shows the slots' range, dragging on the ring sets a slot's amount, and in assign
// mode a drag that starts on the knob assigns a source and then sets the new slot's amount.
// Below the dial: the label, or the value while hovered or dragged.
//
// At most one of the three drags runs at a time; each hides the cursor on a mouse press and
// shows it again at the release, when the knob becomes disabled, or when the state is dropped.
// An edit a drag began is always ended, also by a state dropped mid-drag. GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrune/src/params/param_edit.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/widgets/pointer_lock_drag.hpp"
#include "pallidor/src/widgets/raster_cache.hpp"
#include "toolkit/core/event.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/text/font.hpp"

namespace quorle::pallidor::widgets {

inline constexpr float kKnobDragSpanPx = 300.0f;  // the whole range
inline constexpr float kKnobFineFactor = 0.2f;    // with Shift
inline constexpr float kKnobWheelLine = 0.02f;    // per wheel line
inline constexpr float kKnobAssignTravelPx = 3.0f;
inline constexpr float kKnobRingHitPx = 1.5f;
inline constexpr float kKnobRingInset = 6.0f;  // the modulation ring's radius is R - 6

struct KnobAssign {
    std::vector<kestrune::params::ParamEdit> assign_edits;
    std::vector<kestrune::params::ParamEdit> click_edits;
    gestures::FloatParam* amount_param = nullptr;
};

struct Knob {
    std::optional<toolkit::Font> label_font;
    std::optional<std::vector<toolkit::Color>> ring_colors;
    std::array<float, 2> depth_range{0.0f, 0.0f};
    std::optional<KnobAssign> assign;
    std::optional<float> live_value;
    // The parameter: a float parameter, or for the enumeration knob an enumeration parameter.
    gestures::FloatParam* param = nullptr;
    gestures::EnumParam* enum_param = nullptr;
    toolkit::Color accent = displays::ACCENT;
    std::optional<std::string> label;
    gestures::FloatParam* ring_amount = nullptr;
    std::optional<toolkit::Color> drag_color;
    float diameter = 36.0f;
    float text_size = 11.0f;
    bool show_value = false;
    bool bipolar = false;
    bool disabled = false;
    bool highlighted = false;

    bool is_enum() const { return enum_param != nullptr; }
    bool has_param() const { return param != nullptr || enum_param != nullptr; }
};

// The keys the dial's cached drawing was recorded for.
struct DialKeys {
    toolkit::Color accent;
    float value = 0.0f;
    bool highlighted = false, dragging = false, disabled = false, bipolar = false;
    friend bool operator==(const DialKeys&, const DialKeys&) = default;
};

struct RingDrag {
    PointerLockDrag tracker;
    float amount = 0.0f;
    gestures::OpenEdit edit;
    gestures::FloatParam* param = nullptr;  // the amount it drags
};

struct KnobState {
    std::optional<toolkit::mouse::Click> last_click;
    PointerLockDrag value_drag;
    float running_value = 0.0f;
    gestures::OpenEdit value_edit;
    PointerLockDrag assign_drag;
    float travel = 0.0f;
    // The drawing caches are filled while drawing (a const pass), hence mutable.
    mutable RasterCache dial_cache;
    mutable std::optional<DialKeys> dial_keys;
    std::optional<RingDrag> ring_drag;
    toolkit::keyboard::Modifiers modifiers;
    float wheel_accumulator = 0.0f;
    bool ring_hovered = false;
    bool hovered = false;
};

// Widget size: d x d without label and value text, else (d + 12) x (d + 18).
toolkit::Size knob_size(const Knob& k);
// The dial's centre for the knob's bounds.
toolkit::Point knob_centre(const Knob& k, const toolkit::Rect& bounds);
// Whether the cursor lies on the modulation ring of a knob that can drag it.
bool knob_ring_hit(const Knob& k, const toolkit::Rect& bounds, toolkit::Cursor cursor);
// The normalized value the dial shows: the parameter's current value (an enumeration's index).
float knob_display_value(const Knob& k);

// Handles one event (the widget's update, separate so tests can drive it on a state).
void knob_update(const Knob& k, KnobState& s, const toolkit::Event& event, const toolkit::Rect& bounds,
                 toolkit::Cursor cursor, gestures::GestureShell& shell);
toolkit::mouse::Interaction knob_interaction(const Knob& k, const KnobState& s, const toolkit::Rect& bounds,
                                             toolkit::Cursor cursor);
// Draws the knob (dial from the cache, modulation overlay and text anew).
void knob_draw(const Knob& k, const KnobState& s, toolkit::Renderer& r, const toolkit::Rect& bounds,
               const toolkit::Rect& viewport);

// A key of everything knob_draw's picture depends on (not the bounds), for damage reports.
std::uint64_t knob_look_key(const Knob& k, const KnobState& s);

toolkit::Element<gestures::ParamGesture> knob_element(Knob knob);

}  // namespace quorle::pallidor::widgets
