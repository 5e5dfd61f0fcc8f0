// The Filter effect's response: the magnitude of the engine's state-variable filter for the
// mode, cutoff and resonance shown, over 20 Hz .. 20 kHz (+12 dB at the top, -48 dB at the
// bottom), with one handle at the cutoff: sideways moves the cutoff on the log axis, up and down
// the resonance (160 px for the whole range).
//
// GUI thread. The curve is kept in the widget state and recomputed only when the mode, cutoff,
// resonance or size change.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/params/param.hpp"
#include "pallidor/src/displays/backdrop_layer.hpp"
#include "pallidor/src/displays/curve_cache.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/display_widget.hpp"
#include "pallidor/src/displays/handle_drag.hpp"
#include "pallidor/src/displays/layer_cache.hpp"
#include "pallidor/src/displays/param_handles.hpp"
#include "pallidor/src/displays/plot_conventions.hpp"
#include "toolkit/core/length.hpp"

namespace quorle::pallidor::displays {

inline constexpr float kFilterDisplayRateHz = 48000.0f;
inline constexpr float kFilterResonanceSweepPx = 160.0f;

struct FilterDisplayState {
    HandleDragState drag;
    HandleEdits edits;          // cutoff, resonance
    float start_resonance = 0;  // the resonance's normalized value at the press
    mutable CurveCache cache;   // the bounds, the three values and the colour
    mutable LayerCache layer;
    mutable BackdropLayer backdrop;  // backdrop and the 0 dB line
    mutable std::vector<Point> curve;
    mutable Point handle;  // unclamped
};

struct FilterDisplay {
    using State = FilterDisplayState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    bridge::params::FloatParam* cutoff_param = nullptr;  // null: no handle
    bridge::params::FloatParam* resonance_param = nullptr;
    Color colour = ACCENT;
    float cutoff = 1000.0f;  // Hz
    float resonance = 0.0f;  // 0..1
    std::uint8_t mode = 0;   // 0 LP, 1 HP, 2 BP, 3 Notch; others draw as LP
};

// The response at f (linear magnitude) and its height on the plot (not clamped).
float filter_display_magnitude(const FilterDisplay& d, float freq_hz);
float filter_level_y(const PlotArea& plot, float magnitude);
// The handle where it is drawn and taken: at the cutoff, held inside the plot.
Point filter_handle(const FilterDisplay& d, const PlotArea& plot);

void display_draw(const FilterDisplay& d, const FilterDisplayState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
void display_update(const FilterDisplay& d, FilterDisplayState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell);
toolkit::mouse::Interaction display_interaction(const FilterDisplay& d, const FilterDisplayState& s);
// The shown values, the mode, the colour and whether the handle is there and active.
std::uint64_t display_look_key(const FilterDisplay& d, const FilterDisplayState& s);

}  // namespace quorle::pallidor::displays
