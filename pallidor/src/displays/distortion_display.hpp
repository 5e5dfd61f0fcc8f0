// The Distortion's settings in four small plots, from the effect's own curves and filters: the
// waveshaper's transfer curve, a test sine before and after it, the first 15 harmonics it makes
// of that sine weighted by the tone and presence filters, and the responses of the input low
// cut, the tone and presence stage and the clean lows kept below the crossover (at 48 kHz).
// No handles.
//
// GUI thread. Every point list and the harmonics are kept in the widget state and recomputed
// only when a setting or the size changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kestrune/src/effects/distortion/waveshape.hpp"
#include "pallidor/src/displays/curve_cache.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/display_widget.hpp"
#include "pallidor/src/displays/layer_cache.hpp"
#include "pallidor/src/displays/plot_conventions.hpp"
#include "toolkit/core/length.hpp"

namespace quorle::pallidor::displays {

inline constexpr float kDistortionDisplayRateHz = 48000.0f;
inline constexpr std::size_t kDistortionHarmonics = 15;

struct DistortionPlots {
    std::vector<Point> transfer, input, output, low_cut, tone, clean_lows;
    std::array<float, kDistortionHarmonics> harmonics{};  // a_1 .. a_15, weighted
};

struct DistortionDisplayState {
    mutable CurveCache cache;  // the bounds, the settings and the colour
    mutable LayerCache layer;
    mutable DistortionPlots plots;
};

struct DistortionDisplay {
    using State = DistortionDisplayState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    float drive = 1.0f;  // factor; below 1 counts as 1
    float tone = 0.5f;   // 0..1
    float mix = 1.0f;
    float bias = 0.0f;
    float low_cut = 20.0f;     // Hz
    float presence = 0.0f;     // dB
    float crossover = 150.0f;  // Hz
    float keep = 0.0f;
    std::uint8_t shape = 0;  // 0 Soft, 1 Hard, 2 Fold; others as Soft
    Color colour = ACCENT;
};

// The waveshaper's static curve through the origin: the effect's curve at (x drive + bias) less
// its value at the bias alone.
float shape_transfer(const DistortionDisplay& d, float x);
float lowcut_response(float cutoff_hz, float freq_hz, float sample_rate);
float crossover_low_response(float corner_hz, float freq_hz, float sample_rate);
float tone_presence_response(float tone, float presence_db, float freq_hz, float sample_rate);
// The 15 harmonic levels of the shaped test sine, weighted by tone and presence.
std::array<float, kDistortionHarmonics> harmonic_amplitudes(const DistortionDisplay& d);

// Where the plots sit.
struct DistortionLayout {
    float x0, y0, w, h;                      // content area
    float square_left, square_top, square;   // transfer square
    float col_left, col_width;               // right column
    float io_top, io_height;                 // "in and out"
    float bars_top, bars_height, bars_base;  // "harmonics"
    float filters_top, filters_height;       // "filters"
    float filters_caption_y, legend_y;       // label centres: the caption, the legend (beside it or under it)
    // The harmonic numbers written under the bars: 1, 1 + step, ... 15, the smallest step (1, 2,
    // 7 or 14) that leaves at least a character's width between neighbouring numbers.
    std::size_t harmonic_label_step;
};
DistortionLayout distortion_layout(const Rect& bounds);

void display_draw(const DistortionDisplay& d, const DistortionDisplayState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
inline void display_update(const DistortionDisplay&, DistortionDisplayState&, const toolkit::Event&, const Rect&,
                           toolkit::Cursor, GestureShell&) {}
inline toolkit::mouse::Interaction display_interaction(const DistortionDisplay&, const DistortionDisplayState&) {
    return toolkit::mouse::Interaction::None;
}
// The settings the plots are made from and the colour (the mix is not drawn).
std::uint64_t display_look_key(const DistortionDisplay& d, const DistortionDisplayState& s);

}  // namespace quorle::pallidor::displays
