/*
 * Computes and draws the comb-shaped frequency response of a flanger whose delay is swept by an
 * LFO. The elapsed time gives an LFO position, that gives a delay in samples for each channel, and
 * each delay gives a curve through the complex response. Four cached curves live in the widget
 * state: the two ends of the sweep, painted into a still layer, and the two moving channels,
 * stroked over it on each draw. While the display runs it offers no look key, and once stopped its
 * key includes the moment shown.
 */
#include "pallidor/src/displays/flanger_display.hpp"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>

#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/flanger/flanger.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;
using kestrune::effects::max_safe;

namespace {

constexpr float kTopDb = 18.0f;
constexpr float kSpanDb = 54.0f;  // +18 dB at the top, -36 dB at the bottom
constexpr float kMaxHz = 10000.0f;
constexpr float kSamplesPerMs = kFlangerDisplayRateHz / 1000.0f;
// Keeps the damping pole below 1. At 0 Hz the pole would be exactly 1, and the damping term would
// become 0/0 at the graph's left end.
constexpr float kMinDampHz = 10.0f;
constexpr float kMixOff = 0.001f;
// Around the graph the moving combs reach: half the widest stroke and antialiasing.
constexpr float kCombReachPx = 3.0f;

// 0 dB lies 18/54, a third of the way down; deeper notches than -36 dB are flattened on the bottom
// edge.
float level_y(const Rect& g, float db) { return g.y + clamp_safe((kTopDb - db) / kSpanDb, 0.0f, 1.0f) * g.height; }

// The LFO at a phase in turns, the effect's own shapes; the phase is reduced first so that
// hours of animation keep their precision.
float lfo(bool triangle, double turns) {
    // 3.75 turns become 0.75. The subtraction is done in double before the cast, and floor also
    // brings a negative position into range: -0.25 becomes 0.75.
    const auto p = static_cast<float>(turns - std::floor(turns));
    return triangle ? kestrune::effects::chorus::lfo_triangle(p) : kestrune::effects::chorus::lfo_sine(p);
}

const std::vector<Point>& comb(const FlangerDisplay& d, CombCurve& c, const Rect& g, float delay_samples) {
    // Rate, depth and centre delay are left out of the key because they act only through
    // delay_samples. The returned points stay unchanged until the same slot is recomputed, so
    // curves in use together need separate slots.
    if (c.cache.stale(curve_key(g, delay_samples, d.feedback, d.mix, d.damping))) {
        c.points.clear();
        const auto n = static_cast<std::size_t>(std::floor(g.width));
        // One point every second pixel; on a graph 400 px wide, i = 100 is 10000 * 100 / 400 =
        // 2500 Hz. The division relies on flanger_graph keeping the width at 1 or more.
        for (std::size_t i = 0; i <= n; i += 2) {
            const float f = kMaxHz * static_cast<float>(i) / g.width;
            c.points.push_back({g.x + static_cast<float>(i), level_y(g, flanger_response_db(d, f, delay_samples))});
        }
    }
    return c.points;
}

}  // namespace

Rect flanger_graph(const Rect& bounds) {
    const PlotArea p = plot_area(bounds);
    return {p.left + 30, p.top + 14, std::max(p.width - 34, 1.0f), std::max(p.height - 30, 1.0f)};
}

float flanger_response_db(const FlangerDisplay& d, float freq_hz, float delay_samples) {
    using C = std::complex<double>;
    const double w = 2.0 * 3.14159265358979323846 * freq_hz / kFlangerDisplayRateHz;
    C damp = 1.0;
    if (d.damping < kestrune::effects::flanger::kDampBypassHz) {
        const double p =
            std::exp(-2.0 * 3.14159265358979323846 * std::max(d.damping, kMinDampHz) / kFlangerDisplayRateHz);
        // A one-pole low-pass scaled by 1 - p so that its gain at 0 Hz is 1, which leaves the
        // feedback amount unchanged there.
        damp = (1.0 - p) / (1.0 - p * std::polar(1.0, -w));
    }
    const C delay = std::polar(1.0, -w * delay_samples);
    // The closed form of the feedback loop: the delayed signal returns through the damping and is
    // delayed again. With no feedback, a mix of 0.5 and a delay of 48 samples, 500 Hz comes back
    // half a turn late, so 0.5 - 0.5 = 0 and a notch forms, while 1000 Hz comes back in step at 0
    // dB.
    const C wet = delay / (1.0 - static_cast<double>(d.feedback) * damp * delay);
    const C h = (1.0 - d.mix) + static_cast<double>(d.mix) * wet;
    const double mag = std::abs(h);
    // The floor of 0.001 is -60 dB and keeps a perfect notch out of log10(0).
    return static_cast<float>(20.0 * std::log10(mag > 0.001 ? mag : 0.001));
}

FlangerDelays flanger_delays(const FlangerDisplay& d, double elapsed_s) {
    const float c = d.delay * kSamplesPerMs, s = d.depth * kSamplesPerMs;
    const double at = elapsed_s * d.rate;
    const float a = lfo(d.triangle, at), b = lfo(d.triangle, at + d.phase);
    // A 3 ms delay and 2 ms depth are 144 and 96 samples; at an LFO value of 0.5 this gives 144 +
    // 48 + 1 = 193. When the depth exceeds the delay the sum can go negative, and the limit of 1
    // then makes the result 2 samples.
    return {max_safe(c + a * s, 1.0f) + 1.0f, max_safe(c + b * s, 1.0f) + 1.0f};  // NaN reads 1 sample
}

void flanger_display_draw(const FlangerDisplay& d, const FlangerDisplayState& s, Renderer& r, const Rect& bounds,
                          const Rect& clip, double elapsed_s) {
    const Rect g = flanger_graph(bounds);
    const float c = d.delay * kSamplesPerMs, sw = d.depth * kSamplesPerMs;
    // The sweep's extremes move only with the settings: they stay in the still layer.
    const std::uint64_t before = s.combs[0].cache.computations + s.combs[1].cache.computations;
    // The same limit and extra sample as in flanger_delays, so the faint curves match the ends of
    // the moving ones; change both together.
    const std::vector<Point>& low = comb(d, s.combs[0], g, max_safe(c - sw, 1.0f) + 1.0f);
    const std::vector<Point>& high = comb(d, s.combs[1], g, max_safe(c + sw, 1.0f) + 1.0f);
    // The count of computations tells whether either extreme was recomputed, which is when the
    // still layer needs repainting. It must be read before and after both calls. The display's two
    // colours play no part, as this layer does not use them.
    const bool stale = s.combs[0].cache.computations + s.combs[1].cache.computations != before;
    s.layer.draw(
        r, bounds.expanded(2), stale,
        [&](Renderer& lr) {
            panel_backdrop(lr, bounds);
            for (int k = 0; k <= 10; k += 2) {
                const float x = g.x + static_cast<float>(k) * 1000.0f * g.width / kMaxHz;
                fill_rect(lr, {x - 0.5f, g.y, 1, g.height}, GRID);
                char text[8];
                // For k = 0 the format has no placeholder and the extra argument is ignored.
                std::snprintf(text, sizeof text, k == 0 ? "0" : "%dk", k);
                plot_label(lr, text, x, g.bottom() + 10, LabelAlign::Centre, AXIS_TEXT, bounds);
            }
            for (const auto& [db, text] :
                 {std::pair{18.0f, "18"}, std::pair{0.0f, "0"}, std::pair{-18.0f, "-18"}, std::pair{-36.0f, "-36"}}) {
                const float y = level_y(g, db);
                fill_rect(lr, {g.x, y - 0.5f, g.width, 1}, db == 0.0f ? RULE : GRID);
                plot_label(lr, text, g.x - 6, y, LabelAlign::Right, AXIS_TEXT, bounds);
            }
            stroke_polyline(lr, low, 1.0f, FAINT);
            stroke_polyline(lr, high, 1.0f, FAINT);
        },
        backdrop_interior(bounds));

    const FlangerDelays now = flanger_delays(d, elapsed_s);
    // The moving combs are redrawn every frame, their deep notches long, steep strokes: stroked
    // through the state's mask, the left one with its fill as one picture.
    s.strokes.stroke(r, comb(d, s.combs[2], g, now.right), 1.2f, d.second.with_alpha(0.85f));
    // Drawn after the right channel, so the left one lies on top where they cross.
    s.strokes.fill_and_stroke(r, comb(d, s.combs[3], g, now.left), 2.0f, g.bottom(), kCurveFillAlpha, 1.8f, d.colour);

    plot_label(r, "left orange, right cyan", g.x + 8, g.y + 8, LabelAlign::Left, CAPTION, clip);
    char caption[48];
    if (d.mix > kMixOff) {
        // Notches lie one over the delay apart: 193 samples give 48000 / 193, shown as 249 Hz. The
        // delay is at least 2 samples, so the division is never by zero.
        std::snprintf(caption, sizeof caption, "notches every %.0f Hz", kFlangerDisplayRateHz / now.left);
    } else {
        std::snprintf(caption, sizeof caption, "mix 0: dry, no comb");
    }
    plot_label(r, caption, g.right() - 4, g.y + 8, LabelAlign::Right, CAPTION, clip);
}

void display_draw(const FlangerDisplay& d, const FlangerDisplayState& s, Renderer& r, const Rect& bounds,
                  const Rect& clip) {
    flanger_display_draw(d, s, r, bounds, clip, s.clock.shown_s(d.running));
}

MovingPart display_animated_part(const FlangerDisplay& d, const FlangerDisplayState&, const Rect& bounds) {
    // The time is left out, so this key changes with the settings and colours but not from frame
    // to frame.
    toolkit::Hasher key;
    key.all(d.rate, d.depth, d.delay, d.feedback, d.mix, d.phase, d.damping, d.triangle);
    widgets::hash_colour(key, d.colour);
    widgets::hash_colour(key, d.second);
    return {flanger_graph(bounds).expanded(kCombReachPx), key.value()};
}

std::optional<std::uint64_t> display_look_key(const FlangerDisplay& d, const FlangerDisplayState& s) {
    if (d.running) return std::nullopt;
    toolkit::Hasher key;
    key.all(d.rate, d.depth, d.delay, d.feedback, d.mix, d.phase, d.damping, d.triangle,
            std::bit_cast<std::uint64_t>(s.clock.shown_s(false)));
    widgets::hash_colour(key, d.colour);
    widgets::hash_colour(key, d.second);
    return key.value();
}

}  // namespace quorle::pallidor::displays
