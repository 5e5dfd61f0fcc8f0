/*
 * Draws the reverb's answer to an impulse as two mirrored level envelopes over time, with a handle
 * that drags the pre-delay. The settings are rounded into a key, and the reverb itself is run for
 * that key to get a peak per time bucket. After a change the picture first comes from a run at a
 * coarse rate, while an exact run advances a slice at a time and later replaces it. The look key
 * drives this planning and drawing picks up its result, both through caches in the state that
 * change even behind a const reference.
 */
#include "pallidor/src/displays/reverb_echo.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/reverb/reverb.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

namespace quorle::pallidor::displays {

using kestrune::effects::clamp_safe;

namespace {

constexpr float kSteps = 200.0f;     // per unit of size, damping and width
constexpr double kMaxKeyMs = 4.0e9;  // keeps the millisecond key inside 32 bits
constexpr float kRangeDb = 54.0f;
constexpr float kBarAlpha = 0.85f;
constexpr float kHandleRadius = 5.0f;
constexpr float kActiveHandleRadius = 6.5f;

// Nearest step of v in 0..1 (NaN counts as 0); halves away from zero.
std::uint32_t steps_of(float v) { return static_cast<std::uint32_t>(std::lround(clamp_safe(v, 0.0f, 1.0f) * kSteps)); }

// Undoes steps_of: 0.5 is 100 steps and comes back as 0.5, while 0.502 also rounds to 100. The run
// thus uses the value its key stands for, not the finer one that led to it.
float unit_of(std::uint32_t steps) { return clamp_safe(static_cast<float>(steps) / kSteps, 0.0f, 1.0f); }

// Where the run's columns go: the left channel up from the centre, the right down.
void envelope_columns(const ReverbEchoState& s, const PlotArea& plot) {
    // One peak serves both channels, so a quieter side stays visibly lower than the louder one.
    float peak = 0.0f;
    for (const auto& [l, r] : s.envelope) {
        if (l > peak) peak = l;  // NaN is skipped
        if (r > peak) peak = r;
    }
    const float centre = plot.top + plot.height / 2;
    const float amplitude = plot.height / 2 - 6;
    const std::size_t n = column_count(plot.width);
    s.left.clear();
    s.right.clear();
    for (std::size_t j = 0; j < n; ++j) {
        // Integer arithmetic picks the bucket at the column's left edge: column 0 takes bucket 0
        // and the middle column the middle bucket. n is at least 1 inside this loop, so the
        // division holds.
        const std::size_t b = std::min(kReverbEchoBuckets * j / n, kReverbEchoBuckets - 1);
        const float x = plot.left + static_cast<float>(j);
        s.left.push_back({x, centre - reverb_echo_level(s.envelope[b].first, peak) * amplitude});
        s.right.push_back({x, centre + reverb_echo_level(s.envelope[b].second, peak) * amplitude});
    }
}

// The run's key with the model it used: coarse runs and exact ones never share a cache entry.
CurveKey<6> run_key(const ReverbEchoKey& key, bool coarse) {
    return {key[0], key[1], key[2], key[3], key[4], coarse ? 1u : 0u};
}

}  // namespace

// A run of the reverb on an impulse, bucket by bucket.
struct ReverbEchoRun {
    // Members initialise in declaration order, so bucket_samples has to stay declared ahead of the
    // buffers sized from it. It is at least 1, which keeps in[0] valid even at a tiny rate.
    ReverbEchoRun(const ReverbEchoKey& k, float rate_hz)
        : key(k),
          bucket_samples(std::max<std::size_t>(
              1, static_cast<std::size_t>(std::lround(rate_hz * kReverbEchoSpanS / float(kReverbEchoBuckets))))),
          state(kestrune::effects::reverb::reverb_state_new(rate_hz)),
          in(bucket_samples),
          out(bucket_samples),
          envelope(kReverbEchoBuckets, {0.0f, 0.0f}) {
        namespace fx = kestrune::effects;
        // The key holds whole milliseconds and the reverb takes seconds, so 250 becomes 0.25.
        fx::reverb::set_predelay(state, static_cast<float>(key[3]) / 1000.0f);
        fx::FxFrame frame;
        frame.reverb_size = unit_of(key[0]);
        frame.reverb_damp = unit_of(key[1]);
        frame.reverb_width = unit_of(key[2]);
        frame.reverb_mix = 1.0f;  // the wet signal alone, after the effect's width stage
        frame.reverb_type = static_cast<std::uint8_t>(key[4]);
        frames.assign(bucket_samples, frame);
    }

    // Runs up to `buckets` more buckets; whether the run is complete.
    bool advance(std::size_t buckets) {
        namespace fx = kestrune::effects;
        for (const std::size_t end = std::min(kReverbEchoBuckets, next + buckets); next < end; ++next) {
            // The impulse is the very first sample of the run. Rewriting in[0] for each bucket
            // also removes it again before the second one.
            in[0] = next == 0 ? fx::StereoSample{1.0f, 1.0f} : fx::StereoSample{0.0f, 0.0f};
            // The reverb state carries the tail from bucket to bucket, so a run advanced in slices
            // gives the same envelope as one done in a single call.
            fx::reverb::process_reverb_run(state, frames.data(), in.data(), out.data(), bucket_samples);
            auto& [l, r] = envelope[next];
            for (const fx::StereoSample& o : out) {
                if (std::fabs(o.l) > l) l = std::fabs(o.l);  // a NaN sample does not count
                if (std::fabs(o.r) > r) r = std::fabs(o.r);
            }
        }
        return next == kReverbEchoBuckets;
    }

    ReverbEchoKey key;
    std::size_t bucket_samples;
    kestrune::effects::reverb::ReverbState state;
    std::vector<kestrune::effects::FxFrame> frames;
    std::vector<kestrune::effects::StereoSample> in, out;
    ReverbEnvelope envelope;
    std::size_t next = 0;  // the first bucket still to run
};

// Chooses the model for these settings and returns whether the exact one is due. Each call with an
// unchanged key does another slice of work, so call it once per frame. A new key drops the
// unfinished run and falls back to the coarse model; once the exact run is complete, exact_due
// stays set until the key changes.
bool plan_reverb_echo(const ReverbEchoState& s, const ReverbEchoKey& key) {
    const bool moved = !s.wanted || *s.wanted != key;
    s.wanted = key;
    if (!s.run.has_key) {
        // Nothing drawn yet: nothing to refine later, the exact run at once.
        s.exact_due = true;
    } else if (moved) {
        s.exact_due = false;
        s.refining.reset();
    } else if (!s.exact_due) {
        // Rounded up so that the planned number of slices is enough: 10 buckets in 4 slices would
        // give 3 per call, finished on the fourth.
        constexpr std::size_t kSlice = (kReverbEchoBuckets + kReverbEchoRefineSlices - 1) / kReverbEchoRefineSlices;
        if (!s.refining) s.refining = std::make_shared<ReverbEchoRun>(key, kReverbEchoRateHz);
        s.exact_due = s.refining->advance(kSlice);
    }
    return s.exact_due;
}

ReverbEchoKey reverb_echo_key(float size, float damping, float width, float predelay_s, std::uint8_t type) {
    const double ms = static_cast<double>(predelay_s) * 1000.0;
    // Negative and NaN times become 0, and the cap is applied before rounding so the cast to 32
    // bits cannot overflow. A pre-delay of 0.0304 s gives 30.
    const auto ms_key = static_cast<std::uint32_t>(ms > 0.0 ? std::llround(std::min(ms, kMaxKeyMs)) : 0);
    return {steps_of(size), steps_of(damping), steps_of(width), ms_key, type <= 2 ? type : 0u};
}

ReverbEnvelope reverb_echo_run(const ReverbEchoKey& key, float rate_hz) {
    ReverbEchoRun run(key, rate_hz);
    run.advance(kReverbEchoBuckets);
    return std::move(run.envelope);
}

float reverb_echo_level(float value, float peak) {
    // Silence and NaN give 0 here, before the division and the logarithm could see them.
    if (!(peak > 0.0f) || !(value > 0.0f)) return 0.0f;
    // The peak itself gives 1, half the peak (about -6 dB) gives 1 - 6.02 / 54 = 0.89, and
    // anything 54 dB or more below it gives 0.
    return clamp_safe(1.0f + 20.0f * std::log10(value / peak) / kRangeDb, 0.0f, 1.0f);
}

Point reverb_echo_handle(const ReverbEcho& d, const PlotArea& plot) {
    return clamp_to_rect({plot.left + plot.width * d.predelay_s / kReverbEchoSpanS, plot.top + plot.height / 2},
                         plot.rect());
}

void display_draw(const ReverbEcho& d, const ReverbEchoState& s, Renderer& r, const Rect& bounds, const Rect& clip) {
    const PlotArea plot = plot_area(bounds);
    const float centre = plot.top + plot.height / 2;
    const ReverbEchoKey key = reverb_echo_key(d.size, d.damping, d.stereo_width, d.predelay_s, d.type);
    // A frame's damage pass has planned the model for these settings, unless it did not run.
    if (!s.wanted || *s.wanted != key) plan_reverb_echo(s, key);
    const bool coarse = !s.exact_due;
    if (s.run.stale(run_key(key, coarse))) {
        // A refined run is taken over only if it is complete and belongs to this key; otherwise
        // the whole run happens here, as on the first draw. Its envelope is moved out, so the run
        // is dropped right after.
        if (!coarse && s.refining && s.refining->key == key && s.refining->next == kReverbEchoBuckets)
            s.envelope = std::move(s.refining->envelope);
        else
            s.envelope = reverb_echo_run(key, coarse ? kReverbEchoCoarseRateHz : kReverbEchoRateHz);
        if (!coarse) s.refining.reset();
    }
    const Color lc = d.left_colour, rc = d.right_colour;
    // The exact pre-delay is keyed beside its rounded milliseconds because the marker line inside
    // the layer follows it. The coarse flag is needed too, since both models share the same
    // settings but give different columns.
    const bool stale = s.columns.stale(curve_key(bounds, key[0], key[1], key[2], key[3], key[4], d.predelay_s, lc.r,
                                                 lc.g, lc.b, lc.a, rc.r, rc.g, rc.b, rc.a, coarse));
    if (stale) envelope_columns(s, plot);
    s.layer.draw(r, bounds.expanded(2), stale, [&](Renderer& lr) {
        // The panel and its time grid do not depend on the reverb settings, so they go through a
        // cache of their own inside the layer's recording.
        s.backdrop.draw(lr, bounds, [&](Renderer& br) {
            panel_backdrop(br, bounds);
            for (const auto& [t, text] :
                 {std::pair{0.5f, "0.5 s"}, std::pair{1.0f, "1.0 s"}, std::pair{1.5f, "1.5 s"}}) {
                const float x = plot.left + plot.width * t / kReverbEchoSpanS;
                fill_rect(br, {x - 0.5f, plot.top, 1, plot.height}, GRID);
                plot_label(br, text, x, plot.bottom() - 8, LabelAlign::Centre, AXIS_TEXT, bounds);
            }
            fill_rect(br, {plot.left, centre - 0.5f, plot.width, 1}, RULE);
        });
        fill_curve_columns(lr, s.left, 1.0f, centre, lc.with_alpha(kBarAlpha));
        fill_curve_columns(lr, s.right, 1.0f, centre, rc.with_alpha(kBarAlpha));
        plot_label(lr, "L", plot.right() - 4, plot.top + 8, LabelAlign::Right, lc, bounds);
        plot_label(lr, "R", plot.right() - 4, plot.bottom() - 22, LabelAlign::Right, rc, bounds);
        const float xp = plot.left + plot.width * clamp_safe(d.predelay_s / kReverbEchoSpanS, 0.0f, 1.0f);
        fill_rect(lr, {xp - 0.5f, plot.top, 1, plot.height}, CAPTION.with_alpha(0.5f));
    });
    // The handle is painted over the layer, so hovering or dragging can change its look without
    // recording the layer again.
    if (d.predelay_param) {
        const bool active = s.drag.is_active(0);
        draw_handle(r, reverb_echo_handle(d, plot), active ? kActiveHandleRadius : kHandleRadius, d.left_colour,
                    active);
    }
}

void display_update(const ReverbEcho& d, ReverbEchoState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell) {
    if (!d.predelay_param) return;
    const PlotArea plot = plot_area(bounds);
    const Point handle[] = {reverb_echo_handle(d, plot)};
    const HandleEvent e = handle_drag_event(s.drag, event, cursor, bounds, handle);
    FloatParam* const params[] = {d.predelay_param};
    answer_handle_event(e, params, s.edits, shell, [&](Point at) {
        // The point's distance from the plot's left edge becomes seconds, so the middle of the
        // plot is half the span. Left of the plot gives 0. A purely vertical drag leaves moved_x
        // false and puts back the value from the press.
        set_handle_axis(shell, s.edits, 0, *d.predelay_param, e.moved_x(),
                        std::max(kReverbEchoSpanS * (at.x - plot.left) / plot.width, 0.0f));
    });
}

std::uint64_t display_look_key(const ReverbEcho& d, const ReverbEchoState& s) {
    toolkit::Hasher key;
    // The envelope changes only with the run's key and model; the marker and the handle follow
    // the pre-delay itself.
    const ReverbEchoKey run = reverb_echo_key(d.size, d.damping, d.stereo_width, d.predelay_s, d.type);
    for (const std::uint32_t k : run) key.add(std::uint64_t(k));
    // This call also advances the refinement. Its result is part of the key, so the key changes
    // when the exact envelope becomes due although the settings have not.
    key.add(plan_reverb_echo(s, run));
    key.all(d.predelay_s, d.predelay_param != nullptr);
    widgets::hash_colour(key, d.left_colour);
    widgets::hash_colour(key, d.right_colour);
    hash_active_handles(key, s.drag, d.predelay_param ? 1 : 0);
    return key.value();
}

// Refinement moves on only when planning is called again, so a display that reports true needs
// further look-key passes to reach its exact picture.
bool display_settling(const ReverbEcho&, const ReverbEchoState& s) { return !s.exact_due; }

toolkit::mouse::Interaction display_interaction(const ReverbEcho& d, const ReverbEchoState& s) {
    if (!d.predelay_param) return toolkit::mouse::Interaction::None;
    return handle_drag_interaction(s.drag);
}

}  // namespace quorle::pallidor::displays
