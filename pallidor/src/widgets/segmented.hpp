// The segmented selector: a row of segments in a recessed track, one per choice of an
// enumeration, integer or boolean parameter, the chosen one raised. A click selects at once.
// A segment shows a text (optionally with a second line) or a small drawn waveform. With
// `live` set the highlighted segment is that choice instead (the rotary speed the rotor really
// runs at) and the parameter's own choice carries a faint outline. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/text/font.hpp"

namespace quorle::pallidor::widgets {

inline constexpr float kSegmentedDefaultHeight = 28.0f;

// A segment's face: its text, or a waveform (phase 0..1 to value -1..1).
using SegmentText = std::string;
using SegmentPreview = std::function<float(float)>;
using SegmentOption = std::variant<SegmentText, SegmentPreview>;

// The parameter a selector edits; the kind is fixed per instance.
using SegmentedParam = std::variant<gestures::EnumParam*, gestures::IntParam*, gestures::BoolParam*>;

struct Segmented {
    std::optional<std::uint32_t> live;
    toolkit::Font font = toolkit::Font::geist();
    std::vector<SegmentOption> options;
    std::optional<float> row_height;
    toolkit::Length width = toolkit::Length::fill();
    SegmentedParam param = static_cast<gestures::EnumParam*>(nullptr);
    toolkit::Color accent = displays::ACCENT;
    std::vector<std::string> sublabels;
    float text_size = 11.0f;
    bool button_style = false;
};

struct SegmentedState {
    bool hovered = false;
    std::uint32_t hovered_index = 0;
};

// The parameter's current choice index (clamped to the number of steps).
std::uint32_t segmented_current(const SegmentedParam& param);
// The segment under a point, if any (the 2 px inset and gaps are dead zones).
std::optional<std::uint32_t> segment_hit(const Segmented& s, const toolkit::Rect& bounds, toolkit::Point p);
// Begin, a Set of the chosen index unless it is the unmodulated choice, End.
void select_segment(const SegmentedParam& param, gestures::GestureShell& shell, std::uint32_t index);

// The two LFO shapes as previews: sine, triangle.
float lfo_shape_fn(std::uint32_t kind, float phase);
std::vector<SegmentOption> shape_options(std::uint32_t first_kind, std::uint32_t last_kind);

toolkit::Element<gestures::ParamGesture> segmented_element(Segmented segmented);

}  // namespace quorle::pallidor::widgets
