/*
 * Draws moving chorus delay traces over a cached background, with a cached filter curve on top
 * when the tone is in use. Settings and a time go in; each voice's points are computed from them,
 * stroked and ended with a dot before the next voice reuses the same point list. The delay swing
 * is limited in one helper, so the traces, the drift band and the reported moving area agree.
 * Separate hashes tell the caller whether the still picture, or the settings behind the moving
 * one, changed.
 */
#include "pallidor/src/displays/chorus_display.hpp"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>

#include "kestrune/src/effects/chorus/lfo_shape.hpp"
#include "kestrune/src/effects/chorus/voice_pan.hpp"
#include "kestrune/src/effects/clamp.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;
using kestrune::effects::max_safe;

namespace {

constexpr float kTopMs = 40.0f;
constexpr double kHistoryS = 3.0;
constexpr float kTraceStepPx = 3.0f;
constexpr float kDriftMaxMs = 1.6f;  // a drift of 1 wanders up to 1.6 ms
// Neither the LFO swing nor the drift band may take the delay below this.
constexpr float kMinDelayMs = 1.0f;
constexpr float kInsetWidth = 130.0f, kInsetHeight = 50.0f;
// One point per pixel: the 130 px inset less 6 px on each side.
constexpr int kTonePoints = 118;
constexpr float kToneRangeDb = 24.0f;
// Around the band the traces sweep: half the stroke, the end dot's radius and antialiasing.
constexpr float kTraceReachPx = 5.0f;

// The whole turns are removed in double before narrowing to float, so the phase stays precise
// after a long run. The floor also brings negative turns into range: -0.25 becomes 0.75.
float lfo(bool triangle, double turns) {
    const auto p = static_cast<float>(turns - std::floor(turns));
    return triangle ? kestrune::effects::chorus::lfo_triangle(p) : kestrune::effects::chorus::lfo_sine(p);
}

// The depth, cut to the room above the minimum delay: delay 3 and depth 5 give 2, so the trace
// runs from 1 to 5 ms. A delay under 1 ms gives no swing.
float swing_ms(const ChorusDisplay& d) { return std::min(d.depth, max_safe(d.delay - kMinDelayMs, 0.0f)); }

}  // namespace

// The 1 px minimum keeps the later division by the graph width valid in tiny bounds.
Rect chorus_graph(const Rect& bounds) {
    const PlotArea p = plot_area(bounds);
    return {p.left + 30, p.top + 14, std::max(p.width - 34, 1.0f), std::max(p.height - 22, 1.0f)};
}

// With y = 10 and height 200, 10 ms lands at 10 + 200 x 0.75 = 160; larger delays give smaller y.
float chorus_delay_y(const Rect& g, float ms) { return g.y + g.height * (1.0f - ms / kTopMs); }

std::size_t chorus_voice_count(const ChorusDisplay& d) {
    return d.voices == 0 ? 1 : std::min<std::size_t>(d.voices, kestrune::effects::chorus::kMaxChorusVoices);
}

// Pan -1..1 becomes a mix of 0..1, so -0.5 takes a quarter of the second colour. It uses the drawn
// voice count, so `k` must stay below that.
Color chorus_voice_colour(const ChorusDisplay& d, std::size_t k) {
    const auto n = static_cast<std::uint8_t>(chorus_voice_count(d));
    const float pan = kestrune::effects::chorus::voice_spread_position(n, k, d.spread);
    return toolkit::lerp(d.colour, d.second, clamp_safe((pan + 1.0f) * 0.5f, 0.0f, 1.0f));
}

void chorus_voice_points(const ChorusDisplay& d, const Rect& g, std::size_t k, double elapsed_s,
                         std::vector<Point>& out) {
    out.clear();
    const float s = swing_ms(d);
    // A width of 100 gives n = 33, hence 34 points ending at 99 px; a graph under 3 px wide still
    // gets one point.
    const auto n = static_cast<std::size_t>(std::floor(std::floor(g.width) / kTraceStepPx));
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const float dx = kTraceStepPx * static_cast<float>(i);
        // The age comes from the pixel offset, not the index, so at 99 of 100 px the point is 0.03
        // s old. Drift isn't added here; it appears only as the band behind the traces.
        const double t = elapsed_s - kHistoryS * (1.0 - dx / g.width);
        const float v = lfo(d.triangle, t * d.rate + static_cast<double>(k) * d.phase);
        out.push_back({g.x + dx, chorus_delay_y(g, d.delay + s * v)});
    }
}

std::vector<Point> chorus_voice_points(const ChorusDisplay& d, const Rect& g, std::size_t k, double elapsed_s) {
    std::vector<Point> out;
    chorus_voice_points(d, g, k, elapsed_s, out);
    return out;
}

// Takes the one-pole coefficient g from the cutoff, then evaluates g / (1 - (1 - g)z^-1) on the
// unit circle at the wanted frequency. The gain is 1 at 0 Hz and falls as frequency rises. At 48
// kHz the cutoff is capped at 21600 Hz.
float tone_response(float cutoff_hz, float freq_hz, float sample_rate) {
    const double c = clamp_safe(cutoff_hz, 10.0f, 0.45f * sample_rate);
    const double g = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * c / sample_rate);
    const double w = 2.0 * 3.14159265358979323846 * freq_hz / sample_rate;
    return static_cast<float>(g / std::abs(1.0 - (1.0 - g) * std::polar(1.0, -w)));
}

void chorus_display_draw(const ChorusDisplay& d, const ChorusDisplayState& st, Renderer& r, const Rect& bounds,
                         const Rect& clip, double elapsed_s) {
    const PlotArea p = plot_area(bounds);
    const Rect g = chorus_graph(bounds);
    const float c = d.delay, s = swing_ms(d);
    // The key holds the values the recording below reads; anything new drawn there from the
    // settings must join it, or the layer would go on showing the old picture.
    const bool stale = st.below_cache.stale(curve_key(bounds, d.delay, d.depth, d.drift));
    st.below.draw(
        r, bounds.expanded(2), stale,
        [&](Renderer& lr) {
            panel_backdrop(lr, bounds);
            for (const auto& [ms, text] : {std::pair{0.0f, "0"}, std::pair{10.0f, "10"}, std::pair{20.0f, "20"},
                                           std::pair{30.0f, "30"}, std::pair{40.0f, "40"}}) {
                const float y = chorus_delay_y(g, ms);
                fill_rect(lr, {g.x, y - 0.5f, g.width, 1}, GRID);
                plot_label(lr, text, g.x - 6, y, LabelAlign::Right, AXIS_TEXT, bounds);
            }
            plot_label(lr, "delay (ms)", p.left, p.top + 4, LabelAlign::Left, DIM_TEXT, bounds);
            plot_label(lr, "now", g.right(), p.top + 4, LabelAlign::Right, DIM_TEXT, bounds);
            if (d.drift > 0.0f) {
                // Drift gets only the room the swing leaves: delay 4, depth 2.5 and drift 1 give
                // 0.5 ms instead of 1.6.
                const float a = std::min(kDriftMaxMs * d.drift, max_safe(d.delay - kMinDelayMs - s, 0.0f));
                const float top = chorus_delay_y(g, c + a);
                fill_rect(lr, {g.x, top, g.width, chorus_delay_y(g, c - a) - top}, CAPTION.with_alpha(0.1f));
            }
            fill_rect(lr, {g.x, chorus_delay_y(g, c) - 0.5f, g.width, 1}, FAINT);
        },
        backdrop_interior(bounds));

    // The traces move with the clock: each is stroked through the state's mask (cairo's stroker
    // costs several times more), from a point list the state keeps.
    const std::size_t n = chorus_voice_count(d);
    for (std::size_t k = 0; k < n; ++k) {
        const Color colour = chorus_voice_colour(d, k);
        chorus_voice_points(d, g, k, elapsed_s, st.trace);
        if (st.trace.empty()) continue;
        st.strokes.stroke(r, st.trace, 1.8f, colour);
        fill_circle(r, st.trace.back(), 3.5f, colour);
    }
    char caption[16];
    std::snprintf(caption, sizeof caption, "%zu %s", n, n == 1 ? "voice" : "voices");
    plot_label(r, caption, g.x + 8, g.y + 8, LabelAlign::Left, CAPTION, clip);

    if (d.tone < kChorusToneOffHz) {
        const Rect inset{g.right() - 138, g.y + 6, kInsetWidth, kInsetHeight};
        const Color col = d.colour;
        // Kept in a variable because one answer drives both the curve's recomputation and the
        // inset's recording.
        const bool fresh_tone = st.tone_cache.stale(curve_key(inset, d.tone, col.r, col.g, col.b, col.a));
        if (fresh_tone) {
            st.tone_curve.clear();
            for (int i = 0; i < kTonePoints; ++i) {
                // Logarithmic spacing from 100 Hz: the middle point, i = 59, is about 1414 Hz, and
                // the last falls just short of 20 kHz.
                const float f = 100.0f * std::pow(200.0f, static_cast<float>(i) / kTonePoints);
                const float m = tone_response(d.tone, f, kChorusDisplayRateHz);
                // Loss in dB as a share of the 24 dB range: 12 dB gives 0.5, which is 14 px down
                // the 28 px plot. The 1e-6 floor keeps the logarithm finite.
                const float a = clamp_safe(-20.0f * std::log10(std::max(m, 1e-6f)) / kToneRangeDb, 0.0f, 1.0f);
                st.tone_curve.push_back({inset.x + 6 + static_cast<float>(i), inset.y + 8 + a * (50.0f - 22.0f)});
            }
        }
        st.inset.draw(r, inset.expanded(2), fresh_tone, [&](Renderer& lr) {
            fill_rounded_rect(lr, inset, 4, FIELD.with_alpha(0.9f));
            stroke_polyline(lr, st.tone_curve, 1.5f, d.colour);
            plot_label(lr, "wet tone", inset.x + 6, inset.y + 42, LabelAlign::Left, DIM_TEXT, bounds);
        });
    }
}

void display_draw(const ChorusDisplay& d, const ChorusDisplayState& s, Renderer& r, const Rect& bounds,
                  const Rect& clip) {
    chorus_display_draw(d, s, r, bounds, clip, s.clock.shown_s(d.running));
}

namespace {

// Leaves out the clock, so the passing of time alone doesn't change the key. A new setting that
// affects the picture belongs here and in `display_look_key`.
toolkit::Hasher chorus_settings_key(const ChorusDisplay& d) {
    toolkit::Hasher key;
    key.all(d.rate, d.depth, d.delay, d.spread, d.phase, d.tone, d.drift, d.voices, d.triangle);
    widgets::hash_colour(key, d.colour);
    widgets::hash_colour(key, d.second);
    return key;
}

}  // namespace

MovingPart display_animated_part(const ChorusDisplay& d, const ChorusDisplayState&, const Rect& bounds) {
    const Rect g = chorus_graph(bounds);
    const float s = swing_ms(d);
    // The larger delay is the upper edge. For a graph at y = 10, 200 high, delay 12 and depth 3
    // give 135 and 165, so the band covers 130 to 170. This relies on the LFO staying within
    // -1..1.
    const float top = chorus_delay_y(g, d.delay + s), bottom = chorus_delay_y(g, d.delay - s);
    Rect band{g.x - kTraceReachPx, top - kTraceReachPx, g.width + 2 * kTraceReachPx, bottom - top + 2 * kTraceReachPx};
    // Settings that give no usable band fall back to the whole display plus the cull margin.
    if (!(std::isfinite(band.y) && std::isfinite(band.height) && band.height > 0))
        band = bounds.expanded(toolkit::kCullMarginPx);
    return {band, chorus_settings_key(d).value()};
}

std::optional<std::uint64_t> display_look_key(const ChorusDisplay& d, const ChorusDisplayState& s) {
    if (d.running) return std::nullopt;
    toolkit::Hasher key;
    // The frozen time is part of the key because it decides where the traces stand; its exact bits
    // are hashed, so even a tiny difference counts.
    key.all(d.rate, d.depth, d.delay, d.spread, d.phase, d.tone, d.drift, d.voices, d.triangle,
            std::bit_cast<std::uint64_t>(s.clock.shown_s(false)));
    widgets::hash_colour(key, d.colour);
    widgets::hash_colour(key, d.second);
    return key.value();
}

}  // namespace quorle::pallidor::displays
