// The EQ's summed response over 20 Hz .. 20 kHz on a +-24 dB scale, from the effect's own band
// designs, with five handles: low cut, low shelf, mid peak, high shelf, high cut. Sideways moves
// a band's frequency; up and down a shelf's or the peak's gain. The display reads the EQ
// parameters themselves (their current values), not modulated values.
//
// GUI thread. The curve is kept in the widget state and recomputed only when one of the nine
// values or the size changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kestrune/src/effects/eq/eq_bands.hpp"
#include "kestrune/src/params/fx.hpp"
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

inline constexpr float kEqDisplayRateHz = 48000.0f;
inline constexpr float kEqDisplaySpanDb = 48.0f;  // +24 dB at the top, -24 dB at the bottom
inline constexpr std::size_t kEqHandles = 5;

struct EqCurveState {
    HandleDragState drag;
    HandleEdits edits;
    mutable CurveCache cache;  // the bounds, the nine values and the colour
    mutable LayerCache layer;
    mutable BackdropLayer backdrop;  // backdrop, grid, gain lines and labels
    mutable std::vector<Point> curve;
};

struct EqCurve {
    using State = EqCurveState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    kestrune::params::EqParams* group = nullptr;  // null: a flat line and no handles
    Color colour = ACCENT;
};

// The nine band values of the group, low cut to high cut.
kestrune::effects::eq::EqSettings eq_curve_settings(const kestrune::params::EqParams& group);
float eq_level_y(const PlotArea& plot, float db);
// The handles in order low cut, low shelf, peak, high shelf, high cut; the cuts on the 0 dB line.
std::array<Point, kEqHandles> eq_curve_handles(const kestrune::params::EqParams& group, const PlotArea& plot);
// Whether a band is in use (its handle drawn in the accent): a gain beyond 0.01 dB, or a cut
// away from both ends of its range.
bool eq_band_in_use(const kestrune::params::EqParams& group, std::size_t handle);

void display_draw(const EqCurve& d, const EqCurveState& s, toolkit::Renderer& r, const Rect& bounds, const Rect& clip);
void display_update(const EqCurve& d, EqCurveState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell);
toolkit::mouse::Interaction display_interaction(const EqCurve& d, const EqCurveState& s);
// The nine band values as the parameters hold them now, the colour and the active handle.
std::uint64_t display_look_key(const EqCurve& d, const EqCurveState& s);

}  // namespace quorle::pallidor::displays
