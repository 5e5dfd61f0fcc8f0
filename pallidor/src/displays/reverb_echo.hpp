// The Reverb's answer to one impulse over its first two seconds: the peak envelope of the left
// channel above the centre line and of the right below it, on a 54 dB scale below the overall
// peak, from the engine's own reverb run offline at 24 kHz with the shown size, damping, width,
// pre-delay and type. The pre-delay is marked, and with the Pre-delay parameter its handle drags
// it.
//
// GUI thread. The run (48,000 reverb steps, a few milliseconds) happens in the draw only when
// the quantised settings change: size, damping and width in steps of 1/200, the pre-delay in
// milliseconds, the type. A frame whose settings differ from the last frame's (a knob dragged,
// automation) draws a coarse run at a tenth of the rate instead, well under a millisecond; the
// first frame with the settings unchanged draws the exact run. The display keeps the window
// drawing while it shows a coarse run, so that frame comes even when nothing else changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

inline constexpr float kReverbEchoRateHz = 24000.0f;
inline constexpr std::size_t kReverbEchoSamples = 48000;  // two seconds
inline constexpr std::size_t kReverbEchoBuckets = 480;
inline constexpr float kReverbEchoSpanS = 2.0f;
inline constexpr float kReverbEchoCoarseRateHz = 2400.0f;  // while the settings move

// The settings a run depends on, quantised: size, damping and width in 1/200, the pre-delay in
// whole milliseconds, the type.
using ReverbEchoKey = CurveKey<5>;
ReverbEchoKey reverb_echo_key(float size, float damping, float width, float predelay_s, std::uint8_t type);

// Peak |left| and |right| of each of the kReverbEchoBuckets buckets of the span, from the reverb
// run at `rate_hz` (the exact picture at kReverbEchoRateHz).
using ReverbEnvelope = std::vector<std::pair<float, float>>;
ReverbEnvelope reverb_echo_run(const ReverbEchoKey& key, float rate_hz = kReverbEchoRateHz);

// The exact run done a slice of buckets per frame, so that no frame takes the whole run: the
// frames that follow a move of the settings refine the coarse picture in this many slices.
inline constexpr std::size_t kReverbEchoRefineSlices = 8;
struct ReverbEchoRun;  // a run under way (reverb_echo.cpp)

struct ReverbEchoState {
    HandleDragState drag;
    HandleEdits edits;       // pre-delay
    mutable CurveCache run;  // keyed on ReverbEchoKey and the model: exact runs and coarse ones
    mutable ReverbEnvelope envelope;
    // The settings of the last frame, and whether this frame's picture is the exact run (decided
    // once per frame by the damage pass, or by a draw that comes without one).
    mutable std::optional<ReverbEchoKey> wanted;
    mutable bool exact_due = true;
    // The exact run for `wanted`, advanced a slice on each frame the settings stay put; taken
    // as the envelope once complete.
    mutable std::shared_ptr<ReverbEchoRun> refining;
    mutable CurveCache columns;  // the bounds, the run's key, the pre-delay and the colours
    mutable LayerCache layer;
    mutable BackdropLayer backdrop;  // backdrop, time grid, its labels and the centre line
    mutable std::vector<Point> left, right;
};

struct ReverbEcho {
    using State = ReverbEchoState;

    toolkit::Length width = toolkit::Length::fill();
    toolkit::Length height = toolkit::Length::fill();
    bridge::params::FloatParam* predelay_param = nullptr;  // null: no handle
    Color left_colour = ACCENT;
    Color right_colour = CYAN;
    float size = 0.6f;
    float damping = 0.5f;
    float stereo_width = 0.8f;
    float predelay_s = 0.0f;
    std::uint8_t type = 0;  // 0 Room, 1 Hall, 2 Plate; others as Room
};

// Decides this frame's model for the settings `key`: the exact run for the first picture, a
// coarse run for settings that just changed; for settings unchanged since the last frame the
// exact run advances by one slice, and is due once complete. Returns whether it is due.
bool plan_reverb_echo(const ReverbEchoState& s, const ReverbEchoKey& key);

// The envelope's bar heights (0..1) of a bucket, on the 54 dB scale below the peak u.
float reverb_echo_level(float value, float peak);
Point reverb_echo_handle(const ReverbEcho& d, const PlotArea& plot);

void display_draw(const ReverbEcho& d, const ReverbEchoState& s, toolkit::Renderer& r, const Rect& bounds,
                  const Rect& clip);
void display_update(const ReverbEcho& d, ReverbEchoState& s, const toolkit::Event& event, const Rect& bounds,
                    toolkit::Cursor cursor, GestureShell& shell);
toolkit::mouse::Interaction display_interaction(const ReverbEcho& d, const ReverbEchoState& s);
// The run's quantised settings and model, the pre-delay as shown, the colours and whether the
// handle is there and active. Plans the frame (see plan_reverb_echo): call once per frame.
std::uint64_t display_look_key(const ReverbEcho& d, const ReverbEchoState& s);
// Whether this frame shows a coarse run, which the next frame refines.
bool display_settling(const ReverbEcho& d, const ReverbEchoState& s);

}  // namespace quorle::pallidor::displays
