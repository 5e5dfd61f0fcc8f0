// The Flanger's comb, animated: the response from 0 to 10 kHz on a linear axis for the left
// channel (accent, filled) and the right (cyan), whose delays follow the LFO from a clock that
// starts with the display, between the two extreme combs of the sweep (faint). The caption gives
// the left channel's notch spacing. Evaluated at 48 kHz from the effect's own structure: the
// delay read one sample late, the damped feedback and the dry/wet mix. No handles.
//
// GUI thread. Each comb is kept in the widget state with the delay it was computed for and
// recomputed only when that delay or another input changes (the extremes only when the settings
// do); the still parts are kept as pixels, and the two moving combs are stroked through a stroke
// mask (stroke_mask.hpp) the state keeps.
#pragma once

#include <optional>
#include <vector>

#include "pallidor/src/displays/curve_cache.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/display_widget.hpp"
#include "pallidor/src/displays/layer_cache.hpp"
#include "pallidor/src/displays/plot_conventions.hpp"
#include "pallidor/src/displays/stroke_mask.hpp"
#include "toolkit/core/length.hpp"

namespace quorle::pallidor::displays {

inline constexpr float kFlangerDisplayRateHz = 48000.0f;

struct CombCurve {
    CurveCache cache;
    std::vector<Point> points;
};

struct FlangerDisplayState {
    DisplayClock clock;
    // The sweep's two extremes, the right channel and the left channel.
    mutable std::array<CombCurve, 4> combs;
    mutable LayerCache layer;    // backdrop, grid, labels and the two extremes
    mutable StrokeMask strokes;  // the two moving combs, one after the other
};

struct FlangerDisplay {
    using State = FlangerDisplayState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    float rate = 0.5f;   // Hz
    float depth = 2.0f;  // ms
    float delay = 3.0f;  // ms
    float feedback = 0.5f;
    float mix = 0.5f;
    float phase = 0.25f;       // turns, the right channel ahead
    float damping = 20000.0f;  // Hz; at or above 20 kHz the feedback is undamped
    bool triangle = false;
    Color colour = ACCENT;
    Color second = CYAN;
    bool running = true;  // the effect is on; off, the picture stands still
};

// The graph inside the inset area: 30 px for the level labels, 14 at the top, 4 right, 16 below.
Rect flanger_graph(const Rect& bounds);
// The comb's level in dB (floored at -60) at f for a delay of D samples.
float flanger_response_db(const FlangerDisplay& d, float freq_hz, float delay_samples);
// The delays in samples the two channels read at an LFO position (seconds since the start).
struct FlangerDelays {
    float left, right;
};
FlangerDelays flanger_delays(const FlangerDisplay& d, double elapsed_s);

// Draws at a given moment of the animation (the widget passes its clock's seconds).
void flanger_display_draw(const FlangerDisplay& d, const FlangerDisplayState& s, toolkit::Renderer& r,
                          const Rect& bounds, const Rect& clip, double elapsed_s);

void display_draw(const FlangerDisplay& d, const FlangerDisplayState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
// None while it runs (it animates); standing still, a key of its picture.
std::optional<std::uint64_t> display_look_key(const FlangerDisplay& d, const FlangerDisplayState& s);
// While it runs: the graph, where the moving combs and the notch caption draw, and a key of the
// rest.
MovingPart display_animated_part(const FlangerDisplay& d, const FlangerDisplayState& s, const Rect& bounds);
inline void display_update(const FlangerDisplay&, FlangerDisplayState&, const toolkit::Event&, const Rect&,
                           toolkit::Cursor, GestureShell&) {}
inline toolkit::mouse::Interaction display_interaction(const FlangerDisplay&, const FlangerDisplayState&) {
    return toolkit::mouse::Interaction::None;
}

}  // namespace quorle::pallidor::displays
