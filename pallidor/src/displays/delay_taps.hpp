// The Delay effect's picture: above, the echo train (the dry bar at 0 and a bar per repeat at
// multiples of the delay time, each lower by the feedback, bluer the narrower the loop filter),
// below, the "Feedback loop filter" panel with the loop's low and high cut for one pass and
// accumulated over three, from the effect's own one-pole coefficients at 48 kHz. Handles: the
// echo point on the first repeat (time sideways, feedback up and down; absent while synced) and
// the low-cut and high-cut points (sideways).
//
// GUI thread. The taps and the loop curves are kept in the widget state and recomputed only
// when their inputs or the size change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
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

inline constexpr float kDelayDisplayRateHz = 48000.0f;
inline constexpr std::size_t kMaxDelayBars = 64;

struct DelayTap {
    float x, height;  // bar position and height
    Color colour;
};

struct DelayTapsState {
    HandleDragState drag;
    HandleEdits edits;
    mutable CurveCache taps_cache;
    mutable std::vector<DelayTap> taps;
    mutable CurveCache loop_cache;
    mutable std::vector<Point> one_pass;
    mutable std::vector<Point> three_passes;
    mutable LayerCache layer;
    mutable BackdropLayer backdrop;
};

struct DelayEchoParams {
    bridge::params::FloatParam* time = nullptr;  // seconds
    bridge::params::FloatParam* feedback = nullptr;
};

struct DelayTaps {
    using State = DelayTapsState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    std::optional<DelayEchoParams> echo;            // absent while the delay is tempo-synced
    bridge::params::FloatParam* low_cut = nullptr;  // null: no loop panel
    bridge::params::FloatParam* high_cut = nullptr;
    Color colour = ACCENT;
    float time_s = 0.375f;  // shown (or synced at 120 BPM) delay time
    float feedback = 0.4f;  // shown feedback
};

// Where things sit: the plot, the echo section's height d and baseline, the loop panel and the
// time axis span T in seconds.
struct DelayTapsGeometry {
    PlotArea plot;
    float d = 0, baseline = 0;
    bool loop = false;
    float loop_top = 0, loop_height = 1;
    float span_s = 0.6f;
};
DelayTapsGeometry delay_taps_geometry(const DelayTaps& d, const Rect& bounds);

// m(K): 0 at -48 dB, 1 at 0 dB.
float delay_echo_level(float linear);
// The loop's magnitude at f for the (high-cut, low-cut) coefficients of cut_coeffs.
float onepole_response(std::pair<float, float> coeffs, float freq_hz, float sample_rate);
// The bars of the echo train, dry bar first.
std::vector<DelayTap> delay_tap_bars(const DelayTaps& d, const DelayTapsGeometry& g);
// Handle positions: [echo point,] low cut, high cut.
std::vector<Point> delay_taps_handles(const DelayTaps& d, const DelayTapsGeometry& g);

void display_draw(const DelayTaps& d, const DelayTapsState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
void display_update(const DelayTaps& d, DelayTapsState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell);
toolkit::mouse::Interaction display_interaction(const DelayTaps& d, const DelayTapsState& s);
// The shown time and feedback, the time axis, the two cuts as their parameters hold them now,
// the colour and which handles are there and active.
std::uint64_t display_look_key(const DelayTaps& d, const DelayTapsState& s);

}  // namespace quorle::pallidor::displays
