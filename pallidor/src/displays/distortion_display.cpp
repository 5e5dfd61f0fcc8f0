/*
 * Turns the distortion settings into screen points and draws them as four plots. display_draw
 * works out the layout, asks the cache whether the bounds, a plotted setting or the colour
 * changed, and if so has compute_plots refill the point lists before the layer draws. The points
 * hold pixel positions, so they are valid only for the layout they were computed with.
 * shape_transfer is the common source of the transfer curve, the shaped sine and the harmonics,
 * and the response functions supply both the filter curves and the harmonic weights.
 */
#include "pallidor/src/displays/distortion_display.hpp"

#include <cmath>
#include <complex>
#include <span>
#include <string>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/eq/biquad_design.hpp"
#include "kestrune/src/effects/eq/eq_response.hpp"
#include "kestrune/src/effects/filter/svf.hpp"
#include "kestrune/src/effects/filter/svf_response.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;
using kestrune::effects::max_safe;
namespace dist = kestrune::effects::distortion;

namespace {

constexpr double kPi = 3.14159265358979323846;
// compute_plots divides by 60, half this count, to run u from -1 to 1, so the two numbers must
// change together.
constexpr int kTransferSteps = 120;
// Samples in the single sine period that is analysed. A harmonic above 128 folds back, and the
// first to land on number 15 is 256 - 15 = 241, far up the series.
constexpr std::size_t kCycle = 256;
constexpr float kTestHz = 440.0f;
constexpr float kToneHz = 1000.0f;
constexpr float kPresenceShelfHz = 3000.0f;
constexpr float kMinCutHz = 20.0f;
constexpr float kTopDb = 6.0f, kSpanDb = 42.0f;  // filters: +6 dB at the top, -36 dB at the bottom
constexpr float kBiasOff = 0.01f;

// Steps that all end on the last harmonic (they divide 14), so that 1 and 15 are always written.
constexpr std::array<std::size_t, 4> kHarmonicLabelSteps = {1, 2, 7, 14};

// Tries the steps from dense to sparse and takes the first whose neighbouring numbers all keep a
// gap. At text size s a digit counts as 0.6 s, so step 1 needs a column of 1.8 s (10 beside 11),
// step 2 needs 0.9 s and step 7 about 0.21 s.
std::size_t harmonic_label_step(float column) {
    const float gap = text_width_estimate(" ", kAxisTextSize);
    auto width = [](std::size_t k) { return text_width_estimate(std::to_string(k), kAxisTextSize); };
    for (const std::size_t step : kHarmonicLabelSteps) {
        bool apart = true;
        for (std::size_t k = 1; k + step <= kDistortionHarmonics; k += step)
            apart = apart && static_cast<float>(step) * column - (width(k) + width(k + step)) / 2 >= gap;
        if (apart) return step;
    }
    // Nothing fitted, so only 1 and 15 are written, even if they come closer than the gap.
    return kHarmonicLabelSteps.back();
}

// The range test comes before the cast, so a number above 2 never becomes an enum value without a
// name.
dist::DistShape shape_of(const DistortionDisplay& d) {
    return d.shape <= 2 ? static_cast<dist::DistShape>(d.shape) : dist::DistShape::Soft;
}

float filter_y(const DistortionLayout& l, float m) {
    // The floor of 1e-6 (-120 dB) keeps the logarithm finite at zero, and a NaN fails the
    // comparison and takes the floor too.
    const float db = 20.0f * std::log10(m > 1e-6f ? m : 1e-6f);
    // Unity gain gives (6 - 0) / 42, one seventh of the way down, where draw_plots puts its rule.
    // Levels outside +6 to -36 dB run flat along the edge.
    return l.filters_top + l.filters_height * clamp_safe((kTopDb - db) / kSpanDb, 0.0f, 1.0f);
}

// Refills every list in pixel coordinates. clear() comes first because the lists live on in the
// widget state and would otherwise grow with each change.
void compute_plots(const DistortionDisplay& d, const DistortionLayout& l, DistortionPlots& p) {
    p.transfer.clear();
    p.input.clear();
    p.output.clear();
    for (int i = 0; i <= kTransferSteps; ++i) {
        const float u = static_cast<float>(i) / 60.0f - 1.0f;
        const float v = clamp_safe(shape_transfer(d, u), -1.0f, 1.0f);
        // Screen y grows downwards, so the output is flipped: v = 1 lands on the square's top edge
        // and v = -1 on its bottom edge.
        p.transfer.push_back({l.square_left + l.square * (u + 1) / 2, l.square_top + l.square * (1 - (v + 1) / 2)});
        const float x = l.col_left + l.col_width * static_cast<float>(i) / kTransferSteps;
        // 4 pi over the column gives two full periods: the first peak is at i = 15 and the second
        // period starts at i = 60.
        const float s = static_cast<float>(std::sin(4.0 * kPi * i / kTransferSteps));
        const float c2 = l.io_top + l.io_height / 2;
        // A full-scale sine uses 45 % of the height on each side of the centre line, leaving 5 %
        // free at the top and bottom.
        p.input.push_back({x, c2 - 0.45f * l.io_height * s});
        p.output.push_back({x, c2 - 0.45f * l.io_height * clamp_safe(shape_transfer(d, s), -1.0f, 1.0f)});
    }
    p.harmonics = harmonic_amplitudes(d);
    p.low_cut.clear();
    p.tone.clear();
    p.clean_lows.clear();
    const auto n = static_cast<std::size_t>(std::floor(l.col_width));
    for (std::size_t i = 0; i < n; i += 2) {
        // The axis is logarithmic over three decades: half way across, the frequency is
        // sqrt(1000), about 31.6 times kAxisMinHz. One point every 2 px is enough for these smooth
        // curves.
        const float f = kAxisMinHz * std::pow(1000.0f, static_cast<float>(i) / l.col_width);
        const float x = l.col_left + static_cast<float>(i);
        p.low_cut.push_back({x, filter_y(l, lowcut_response(d.low_cut, f, kDistortionDisplayRateHz))});
        p.tone.push_back({x, filter_y(l, tone_presence_response(d.tone, d.presence, f, kDistortionDisplayRateHz))});
        // With nothing kept the list stays empty, and draw_plots makes the same test before
        // stroking it. Otherwise keep scales the magnitude, so 0.5 lowers the whole curve by 6 dB.
        if (d.keep > 0.0f) {
            p.clean_lows.push_back(
                {x, filter_y(l, d.keep * crossover_low_response(d.crossover, f, kDistortionDisplayRateHz))});
        }
    }
}

// Declared ahead because display_draw calls it before its definition at the end.
void draw_plots(const DistortionDisplay& d, const DistortionPlots& p, const DistortionLayout& l, Renderer& r,
                const Rect& bounds, const Rect& clip);

}  // namespace

float shape_transfer(const DistortionDisplay& d, float x) {
    const dist::DistShape shape = shape_of(d);
    const float drive = dist::shape_drive(shape, max_safe(d.drive, 1.0f));
    // The bias is added after the drive and so is not multiplied by it: with a shape drive of 4
    // and a bias of 0.2, x = 0.5 gives u = 2.2.
    const float u = x * drive + d.bias;
    return dist::waveshape(shape, u, u) - dist::shape_offset(shape, d.bias);
}

float lowcut_response(float cutoff_hz, float freq_hz, float sample_rate) {
    // Mode 1 is the high-pass here, as mode 0 is the low-pass in crossover_low_response. A damping
    // of sqrt(2) makes it Butterworth, 3 dB down at the cutoff, which is held at 20 Hz or above.
    return kestrune::effects::filter::svf_magnitude_damped(1, max_safe(cutoff_hz, kMinCutHz),
                                                           kestrune::effects::filter::kSqrt2, freq_hz, sample_rate);
}

float crossover_low_response(float corner_hz, float freq_hz, float sample_rate) {
    // Two Butterworth low-pass sections in a row: the Linkwitz-Riley low band.
    const float m = kestrune::effects::filter::svf_magnitude_damped(0, corner_hz, kestrune::effects::filter::kSqrt2,
                                                                    freq_hz, sample_rate);
    // Magnitudes of filters in series multiply. At the corner each section gives 0.707, so the
    // band is at 0.5, or -6 dB.
    return m * m;
}

// Multiplies the gain of the tone blend by that of the presence shelf at one frequency.
float tone_presence_response(float tone, float presence_db, float freq_hz, float sample_rate) {
    using C = std::complex<double>;
    const double w = 2.0 * kPi * freq_hz / sample_rate;
    // Pole of a one-pole low-pass at 1 kHz: at 48 kHz, exp(-0.1309) is about 0.877.
    const double pole = std::exp(-2.0 * kPi * kToneHz / sample_rate);
    const double a = clamp_safe(tone, 0.0f, 1.0f);
    // Mixes the direct signal with its low-passed copy as complex numbers, because their phases
    // differ and adding magnitudes would overstate the sum. The factor 1 - pole gives the low-pass
    // unity gain at 0 Hz, so the blend starts at 1 for any tone; tone 1 is flat and tone 0 is the
    // low-pass alone.
    const C blend = a + (1.0 - a) * (1.0 - pole) / (1.0 - pole * std::polar(1.0, -w));
    // The shelf as the effect runs it: designed in double, run in single precision.
    const kestrune::effects::eq::BiquadCoeffs c = kestrune::effects::eq::design_biquad(
        {kestrune::effects::eq::EqBandKind::HighShelf, kPresenceShelfHz, presence_db, 0.0f}, sample_rate);
    const kestrune::effects::eq::BiquadCoeffs single{static_cast<float>(c.b0), static_cast<float>(c.b1),
                                                     static_cast<float>(c.b2), static_cast<float>(c.a1),
                                                     static_cast<float>(c.a2)};
    const double s = std::sin(w / 2.0);
    // biquad_power takes the squared sine of half the angle and returns a power, hence the square
    // root to get an amplitude.
    const double shelf = std::sqrt(kestrune::effects::eq::biquad_power(single, s * s));
    return static_cast<float>(std::abs(blend) * shelf);
}

// Shapes one sine period and correlates it with each harmonic directly. The period fills the
// buffer exactly, so no harmonic leaks into its neighbours and no window is needed. The constant
// part caused by bias is not reported.
std::array<float, kDistortionHarmonics> harmonic_amplitudes(const DistortionDisplay& d) {
    std::array<float, kCycle> x;
    for (std::size_t n = 0; n < kCycle; ++n) {
        // The limit of 1.1 is wider than the 1 used for the drawn curves, so a slight overshoot
        // still counts towards the harmonics.
        x[n] = clamp_safe(shape_transfer(d, static_cast<float>(std::sin(2.0 * kPi * n / kCycle))), -1.1f, 1.1f);
    }
    std::array<float, kDistortionHarmonics> out{};
    for (std::size_t k = 1; k <= kDistortionHarmonics; ++k) {
        std::complex<double> acc = 0.0;
        for (std::size_t n = 0; n < kCycle; ++n)
            acc += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * kPi * n * k / kCycle);
        // A sine of amplitude 1 sums to 128 in its own bin, and 2 / 256 brings that back to 1.
        const double a = 2.0 / kCycle * std::abs(acc);
        // The weight is taken at the harmonic's own frequency, from 440 Hz for k = 1 to 6600 Hz
        // for k = 15.
        out[k - 1] = static_cast<float>(a) * tone_presence_response(d.tone, d.presence, kTestHz * static_cast<float>(k),
                                                                    kDistortionDisplayRateHz);
    }
    return out;
}

namespace {

struct LegendEntry {
    const char* text;
    Color colour;
};
constexpr float kLegendGap = 12;  // px between two labels of a row
constexpr float kLabelRow = 12;   // px from one label row to the next

// The width of the filters' legend right-aligned at the column's end: two or three entries.
float legend_width(std::span<const LegendEntry> entries) {
    float w = 0;
    for (const LegendEntry& e : entries) w += text_width_estimate(e.text, kAxisTextSize) + kLegendGap;
    // The loop adds a gap after the last entry too, which is taken off here. The span must hold at
    // least one entry, or the width would come out as -12.
    return w - kLegendGap;
}

// Listed left to right. Clean lows must stay last, because draw_plots leaves it out by starting
// one index lower.
std::array<LegendEntry, 3> legend_entries(Color tone) {
    return {{{"low cut", DELAY_BLUE}, {"tone + presence", tone}, {"clean lows", CYAN}}};
}

}  // namespace

// Places the square on the left and stacks three plots in the column on the right. For a 600 x 300
// content area the square is 240, the column 320 wide, and the filters plot about 76 high. The
// floors of 20 px keep sizes positive in tiny panels, though plots may then run past the content
// area.
DistortionLayout distortion_layout(const Rect& b) {
    DistortionLayout l{};
    const PlotArea a = plot_area(b);
    l.x0 = a.left;
    l.y0 = a.top;
    l.w = a.width;
    l.h = a.height;
    l.square = std::max(std::min(l.h - 24, 0.4f * l.w), 20.0f);
    l.square_left = l.x0 + 8;
    l.square_top = l.y0 + (l.h - l.square) / 2;
    l.col_left = l.square_left + l.square + 24;
    l.col_width = std::max(l.x0 + l.w - l.col_left - 8, 20.0f);
    l.io_top = l.y0 + 14;
    l.io_height = 0.22f * (l.h - 12);
    l.bars_top = l.io_top + l.io_height + 24;
    l.bars_height = 0.26f * (l.h - 12);
    l.bars_base = l.bars_top + l.bars_height;
    l.filters_top = l.bars_base + 34;
    l.filters_caption_y = l.filters_top - 10;
    l.legend_y = l.filters_caption_y;
    // Where the widest legend (clean lows kept) would reach the caption "filters", the legend
    // takes a row of its own under it, whatever Low keep is, so the plot never jumps.
    const float caption_end = l.col_left + text_width_estimate("filters", kAxisTextSize) + kLegendGap;
    // Only text widths matter here, so any colour will do. At a text size of 10 the caption and
    // legend share a row from a column width of 270 px.
    if (l.col_left + l.col_width - legend_width(legend_entries(Color{})) < caption_end) {
        // Legend and plot move down together while the caption stays. The height below is computed
        // afterwards, so the plot gives up the 12 px instead of overrunning the bottom.
        l.legend_y += kLabelRow;
        l.filters_top += kLabelRow;
    }
    l.filters_height = std::max(l.y0 + l.h - l.filters_top - 14, 20.0f);
    l.harmonic_label_step = harmonic_label_step(l.col_width / kDistortionHarmonics);
    return l;
}

void display_draw(const DistortionDisplay& d, const DistortionDisplayState& s, Renderer& r, const Rect& bounds,
                  const Rect& clip) {
    const DistortionLayout l = distortion_layout(bounds);
    const Color c = d.colour;
    // The colour changes no point, but it is part of the drawn picture, so it belongs in the key.
    // A setting that newly affects a plot must be added both here and in display_look_key.
    const bool stale = s.cache.stale(curve_key(bounds, d.drive, d.tone, d.bias, d.low_cut, d.presence, d.crossover,
                                               d.keep, d.shape, c.r, c.g, c.b, c.a));
    if (stale) compute_plots(d, l, s.plots);
    // The area reaches 2 px past the bounds because panel_backdrop paints a highlight just below
    // them. Labels are clipped to the bounds, since the caller's clip is not in the key.
    s.layer.draw(r, bounds.expanded(2), stale, [&](Renderer& lr) { draw_plots(d, s.plots, l, lr, bounds, bounds); });
}

std::uint64_t display_look_key(const DistortionDisplay& d, const DistortionDisplayState&) {
    toolkit::Hasher key;
    key.all(d.drive, d.tone, d.bias, d.low_cut, d.presence, d.crossover, d.keep, std::uint64_t(d.shape));
    widgets::hash_colour(key, d.colour);
    return key.value();
}

namespace {

// Draws from the stored points, so l must be the layout they were computed with. The backdrop goes
// first because it would cover everything else.
void draw_plots(const DistortionDisplay& d, const DistortionPlots& p, const DistortionLayout& l, Renderer& r,
                const Rect& bounds, const Rect& clip) {
    panel_backdrop(r, bounds);

    // Transfer square.
    const float L = l.square_left, T = l.square_top, S = l.square;
    fill_rect(r, {L, T + S / 2 - 0.5f, S, 1}, GRID);
    fill_rect(r, {L + S / 2 - 0.5f, T, 1, S}, GRID);
    // The diagonal is output equal to input; the transfer curve's distance from it shows the
    // change in level.
    stroke_line(r, {L, T + S}, {L + S, T}, 1.0f, FAINT);
    stroke_polyline(r, p.transfer, 2.0f, d.colour);
    plot_label(r, "transfer", L + 4, T + 8, LabelAlign::Left, DIM_TEXT, clip);

    // In and out.
    plot_label(r, "in and out", l.col_left, l.y0 + 6, LabelAlign::Left, DIM_TEXT, clip);
    fill_rect(r, {l.col_left, l.io_top + l.io_height / 2 - 0.5f, l.col_width, 1}, GRID);
    stroke_polyline(r, p.input, 1.2f, FAINT);
    stroke_polyline(r, p.output, 1.8f, d.colour);

    // Harmonics.
    const bool even_cyan = std::fabs(d.bias) > kBiasOff;
    plot_label(r, even_cyan ? "harmonics (even in cyan)" : "harmonics", l.col_left, l.bars_top - 10, LabelAlign::Left,
               DIM_TEXT, clip);
    const float column = l.col_width / kDistortionHarmonics;
    for (std::size_t k = 1; k <= kDistortionHarmonics; ++k) {
        const float a = p.harmonics[k - 1];
        const float xi = l.col_left + static_cast<float>(k - 1) * column;
        // A level of 1.3 fills the height and 0.65 half of it. The 1 px minimum keeps an absent
        // harmonic visible as a baseline.
        const float hb = std::max(clamp_safe(a / 1.3f, 0.0f, 1.0f) * l.bars_height, 1.0f);
        Color c = FAINT;
        // Opacity grows with level until 0.5: a level of 0.1 gives 0.35 + 0.65 x 0.2 = 0.48. The
        // fundamental stays faint so the added harmonics stand out.
        if (k > 1)
            c = (even_cyan && k % 2 == 0 ? CYAN : d.colour).with_alpha(0.35f + 0.65f * clamp_safe(2 * a, 0.0f, 1.0f));
        fill_rect(r, {xi + 2, l.bars_base - hb, std::max(column - 4, 1.0f), hb}, c);
        // Counting from k - 1 keeps 1 labelled at any step; step 7 writes 1, 8 and 15.
        if ((k - 1) % l.harmonic_label_step == 0)
            plot_label(r, std::to_string(k), xi + column / 2, l.bars_base + 8, LabelAlign::Centre, AXIS_TEXT, clip);
    }

    // Filters.
    plot_label(r, "filters", l.col_left, l.filters_caption_y, LabelAlign::Left, DIM_TEXT, clip);
    draw_decade_grid(r, l.col_left, l.col_width, l.filters_top, l.filters_height, l.filters_top + l.filters_height + 8,
                     clip);
    // The 0 dB line: 6 of the 42 dB lie above it, which is one seventh.
    fill_rect(r, {l.col_left, l.filters_top + l.filters_height / 7 - 0.5f, l.col_width, 1}, RULE);
    stroke_polyline(r, p.low_cut, 1.6f, DELAY_BLUE);
    stroke_polyline(r, p.tone, 1.6f, d.colour);
    if (d.keep > 0.0f) stroke_polyline(r, p.clean_lows, 1.4f, CYAN);
    const std::array<LegendEntry, 3> entries = legend_entries(d.colour);
    float anchor = l.col_left + l.col_width;
    // Runs from the last entry to the first because the labels are placed from the right edge
    // leftwards. The index is signed so that the loop can end below zero.
    for (int i = d.keep > 0.0f ? 2 : 1; i >= 0; --i) {
        plot_label(r, entries[i].text, anchor, l.legend_y, LabelAlign::Right, entries[i].colour, clip);
        // The same width and gap as in legend_width, so the row takes up the space the layout
        // allowed for.
        anchor -= text_width_estimate(entries[i].text, kAxisTextSize) + kLegendGap;
    }
}

}  // namespace

}  // namespace quorle::pallidor::displays
