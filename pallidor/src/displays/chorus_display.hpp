// The Chorus voices over the last three seconds up to "now" at the right edge: each voice's
// delay (0 .. 40 ms upwards) following the LFO with its phase offset, coloured from the accent
// (panned left) to cyan (panned right) by the voice's place in the Spread, the centre delay, the
// drift range, the voice count and, while the wet tone filter is in use, its response in an
// inset. Animated from a clock that starts with the display. No handles.
//
// GUI thread. The tone inset's curve is kept in the widget state and recomputed only when the
// tone or the size change; the traces move with the clock and are drawn anew each frame through
// a stroke mask (stroke_mask.hpp) the state keeps.
#pragma once

#include <cstdint>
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

inline constexpr float kChorusDisplayRateHz = 48000.0f;
inline constexpr float kChorusToneOffHz = 20000.0f;

struct ChorusDisplayState {
    DisplayClock clock;
    // The layer under the traces (backdrop, grid, captions, drift band, centre line) and the
    // tone inset above them, each with what it was drawn for.
    mutable CurveCache below_cache;
    mutable LayerCache below;
    mutable CurveCache tone_cache;
    mutable std::vector<Point> tone_curve;
    mutable LayerCache inset;
    // The voices' traces, one after the other: the points and the mask they are stroked through.
    mutable std::vector<Point> trace;
    mutable StrokeMask strokes;
};

struct ChorusDisplay {
    using State = ChorusDisplayState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    float rate = 0.8f;      // Hz
    float depth = 3.0f;     // ms
    float delay = 12.0f;    // ms
    float spread = 1.0f;    // 0..1, the "Chorus Spread" value
    float phase = 0.25f;    // turns between neighbouring voices
    float tone = 20000.0f;  // Hz; 20 kHz and above: no tone filter
    float drift = 0.0f;
    std::uint8_t voices = 2;
    bool triangle = false;
    Color colour = ACCENT;
    Color second = CYAN;
    bool running = true;  // the effect is on; off, the picture stands still
};

// The graph inside the inset area: 30 px for the labels, 14 at the top, 4 right, 8 below.
Rect chorus_graph(const Rect& bounds);
// Where a delay of `ms` sits (40 ms at the top, 0 at the bottom; not clamped).
float chorus_delay_y(const Rect& graph, float ms);
// The number of voices drawn: 1 for a count of 0, at most 4.
std::size_t chorus_voice_count(const ChorusDisplay& d);
// Voice k's colour from its pan position.
Color chorus_voice_colour(const ChorusDisplay& d, std::size_t k);
// Voice k's trace: a point every 3 px, the left edge 3 s before `elapsed_s`, the right edge now;
// into `out` (its storage reused), or as a new list.
void chorus_voice_points(const ChorusDisplay& d, const Rect& graph, std::size_t k, double elapsed_s,
                         std::vector<Point>& out);
std::vector<Point> chorus_voice_points(const ChorusDisplay& d, const Rect& graph, std::size_t k, double elapsed_s);
// The magnitude of the effect's one-pole wet tone filter.
float tone_response(float cutoff_hz, float freq_hz, float sample_rate);

void chorus_display_draw(const ChorusDisplay& d, const ChorusDisplayState& s, toolkit::Renderer& r, const Rect& bounds,
                         const Rect& clip, double elapsed_s);

void display_draw(const ChorusDisplay& d, const ChorusDisplayState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
// None while it runs (it animates); standing still, a key of its picture.
std::optional<std::uint64_t> display_look_key(const ChorusDisplay& d, const ChorusDisplayState& s);
// While it runs: the band the traces and their dots sweep, and a key of the rest.
MovingPart display_animated_part(const ChorusDisplay& d, const ChorusDisplayState& s, const Rect& bounds);
inline void display_update(const ChorusDisplay&, ChorusDisplayState&, const toolkit::Event&, const Rect&,
                           toolkit::Cursor, GestureShell&) {}
inline toolkit::mouse::Interaction display_interaction(const ChorusDisplay&, const ChorusDisplayState&) {
    return toolkit::mouse::Interaction::None;
}

}  // namespace quorle::pallidor::displays
